#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

namespace sorvandel {

class DirectorySizeCalculationManager;

// The content of the window "directory-size-calculation": the run's title and state, a cancel button
// and a busy bar while it counts, then the file and folder counts and the total size; an error in red.
// Redraws on every change the manager publishes. Main thread only.
class DirectorySizeCalculationView final : public QWidget {
    Q_OBJECT

public:
    explicit DirectorySizeCalculationView(DirectorySizeCalculationManager* manager,
                                          QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<DirectorySizeCalculationManager> m_manager;
    QLabel* m_title = nullptr;
    QLabel* m_state = nullptr;
    QToolButton* m_cancel = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_files = nullptr;
    QLabel* m_folders = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace sorvandel
