/*
 * Sets the default locale to Japanese and loads Qt's own texts to match; pinJapaneseLocale() has
 * to run first, because installQtTranslation() asks for whatever locale QLocale() returns.
 */
#include "Locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>
#include <clocale>

namespace sorvandel {

namespace {
Q_LOGGING_CATEGORY(localeLog, "com.zefin.Sorvandel.lifecycle")
} // namespace

void pinJapaneseLocale() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Keep number formatting of the C library predictable for any C code we call.
    std::setlocale(LC_NUMERIC, "C");
}

bool installQtTranslation(QCoreApplication& application) {
    // The application owns the translator, which must stay alive while installed.
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        qCWarning(localeLog).noquote()
            << "Qt's Japanese translation (qtbase_ja.qm) was not found in" << folder;
        // Without this the unused object would live as long as the application.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace sorvandel
