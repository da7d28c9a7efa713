#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

namespace sorvandel::test {

// Points XDG_STATE_HOME into a temporary folder for the whole test process, so that the engine's private
// records (the journal registry) never reach the real home even in tests without a TempHome (which
// points it into its own tree for its life). A test program started by a test inherits its parent's
// folder, so both see the same records.
class PrivateStateHome {
public:
    PrivateStateHome() {
        constexpr const char* marker = "SORVANDEL_TEST_STATE_HOME";
        if (!qEnvironmentVariableIsEmpty(marker))
            return;
        m_folder = std::make_unique<QTemporaryDir>();
        const QByteArray path = QFile::encodeName(m_folder->path());
        qputenv("XDG_STATE_HOME", path);
        qputenv(marker, path);
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace sorvandel::test
