#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

namespace sorvandel::test {

// Where a test keeps the pictures it takes for a person to look at: SORVANDEL_SCREENSHOT_DIR when set,
// else a temporary folder of the test's own that goes with it. Saving is never checked: the PNG writer
// is not what the tests are about.
class ScreenshotFolder {
public:
    QString path(const QString& fileName) const {
        return QDir(qEnvironmentVariable("SORVANDEL_SCREENSHOT_DIR", m_dir.path())).filePath(fileName);
    }
    void save(QWidget* widget, const QString& fileName) const { widget->grab().save(path(fileName)); }

private:
    QTemporaryDir m_dir;
};

} // namespace sorvandel::test
