#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/AppError.h"

namespace sorvandel {

// The user defaults database: typed values by dotted key, in named suites.
//
// Values are QVariants of these types only: bool, qint64 (integers), double, QString, QByteArray (data),
// QDateTime (date), QVariantList (array) and QVariantMap (dictionary), nested freely inside arrays and
// dictionaries. Every set is written at once. Reads are served from memory.
//
// Typed getters follow one conversion table for all stores: bool from a bool, a non-zero number, or the
// strings "YES", "true", "1" (case-insensitive); integer and double from a number or a numeric string;
// string from a string or a number's text. Anything else gives the getter's empty answer.
//
// Thread: main thread. valueChanged(key) is emitted for writes made through this object in this process
// (also by removes); other processes' writes are read but not announced.
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    using Entry = std::pair<QString, QVariant>;

    // The stored value with its type, or nullopt when the key is missing.
    virtual std::optional<QVariant> object(const QString& key) const = 0;
    virtual void set(const QString& key, const QVariant& value) = 0;
    // Writes the entries together (one transaction in the database).
    virtual void setMany(const QList<Entry>& entries) = 0;
    virtual void remove(const QString& key) = 0;
    // A read-modify-write that no other writer can come between, for values that several running
    // instances change (lists each instance edits in part). `change` is called inside one write
    // transaction with this store brought up to date with every other connection's commits; it reads what
    // it needs through the store it is given and returns the entries to write (an invalid QVariant removes
    // the key). It must not write to the store itself and may be called more than once (a failed attempt
    // is retried), so it computes from what it reads and nothing else. The entries written are returned;
    // valueChanged() is emitted for them.
    using Change = std::function<QList<Entry>(const DefaultsStore& current)>;
    virtual QList<Entry> update(const Change& change) = 0;
    virtual QStringList keys() const = 0;
    // Removes every key of this store.
    virtual void clear() = 0;

    bool contains(const QString& key) const { return object(key).has_value(); }
    bool boolValue(const QString& key) const;
    std::optional<bool> optionalBool(const QString& key) const;
    qint64 integer(const QString& key) const;
    std::optional<qint64> optionalInteger(const QString& key) const;
    double doubleValue(const QString& key) const;
    std::optional<double> optionalDouble(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;
    std::optional<QVariantList> array(const QString& key) const;
    std::optional<QStringList> stringArray(const QString& key) const; // nullopt if any element is no string
    std::optional<QVariantMap> dictionary(const QString& key) const;

    // Where a value of `key` that cannot be read is kept aside: key + ".unreadable" while that is free,
    // else the first free of key + ".unreadable.2", ".unreadable.3", ..., so no earlier copy is replaced.
    QString unusedUnreadableKey(const QString& key) const;

    // The standard defaults ("com.zefin.Sorvandel"). Tests replace it with setStandardForTesting().
    static DefaultsStore& standard();
    // Replaces what standard() returns (nullptr restores the real one). Not owned.
    static void setStandardForTesting(DefaultsStore* store);
    // One store object per suite per process; nullptr for an empty name or the standard domain, which
    // "cannot be opened" as a suite. Suite names are data, never paths.
    static DefaultsStore* suite(const QString& name);
    // Deletes every row of the suite.
    static void removeSuite(const QString& name);
    // Why this process's settings are not being saved: the error of the first store that standard() or
    // suite() could not open (after waiting for other instances) and serves from memory instead, so that
    // the user can be told; none while every store they gave writes to the database.
    static std::optional<AppError> unsavedStoreError();

    static QString standardDomain() { return QStringLiteral("com.zefin.Sorvandel"); }

    // Whether a stored value is a number (any integer or floating-point type; a bool is not one).
    static bool isNumber(const QVariant& value);

Q_SIGNALS:
    void valueChanged(const QString& key);

protected:
    explicit DefaultsStore(QObject* parent = nullptr)
        : QObject(parent) {}
};

// The same interface over a plain map, for unit tests and throw-away suites.
class InMemoryDefaultsStore final : public DefaultsStore {
    Q_OBJECT
public:
    explicit InMemoryDefaultsStore(QObject* parent = nullptr)
        : DefaultsStore(parent) {}

    std::optional<QVariant> object(const QString& key) const override;
    void set(const QString& key, const QVariant& value) override;
    void setMany(const QList<Entry>& entries) override;
    void remove(const QString& key) override;
    QList<Entry> update(const Change& change) override;
    QStringList keys() const override;
    void clear() override;

    int writeCount() const { return m_writes; }

private:
    QVariantMap m_values;
    int m_writes = 0;
};

} // namespace sorvandel
