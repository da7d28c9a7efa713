#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace sorvandel::test {

// A small tmpfs mounted on a temporary folder for the life of the object, where the test may mount one
// (root with mount rights); otherwise isMounted() is false and the test falls back or skips.
class TmpfsMount {
public:
    // Mounts on a temporary folder of its own, or on the existing folder `at` (which must outlive the
    // object, so that it is unmounted before its tree is removed).
    explicit TmpfsMount(const QString& size = QStringLiteral("4m"), const QString& at = {})
        : m_path(at.isEmpty() ? m_dir.path() : at) {
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=") + size, QStringLiteral("tmpfs"), m_path}) == 0;
    }
    ~TmpfsMount() {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
};

} // namespace sorvandel::test
