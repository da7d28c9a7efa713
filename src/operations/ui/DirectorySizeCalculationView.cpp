/*
 * Builds the window content that reports a directory size calculation and keeps it in step with
 * the manager that runs it. The constructor lays out the header, busy bar, detail rows and error
 * label once; their changing text is left to `refresh`, which runs at the end of construction and
 * again on each `changed` signal. No result is kept here: every pass reads the manager anew.
 * Cancelling goes straight from the button to the manager, without passing through this class.
 */
#include "operations/ui/DirectorySizeCalculationView.h"

#include "operations/DirectorySizeCalculationManager.h"
#include "operations/FileTableValueFormatter.h"
#include "operations/ui/OperationWindowWidgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace sorvandel {

using namespace OperationWindowWidgets;

DirectorySizeCalculationView::DirectorySizeCalculationView(DirectorySizeCalculationManager* manager,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_manager(manager) {
    setObjectName(u"directorySizeCalculationWindow"_s);
    setMinimumWidth(360);
    setMaximumWidth(480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setFixedWidth(28);
    icon->setPixmap(
        OperationWindowWidgets::symbol(u"internaldrive"_s, QStyle::SP_DriveHDIcon, this).pixmap(24, 24));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(this);
    QFont headline = font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() + 1);
    m_title->setFont(headline);
    m_state = secondaryLabel(this);
    titles->addWidget(m_title);
    titles->addWidget(m_state);
    header->addLayout(titles, 1);
    header->addSpacing(8);
    m_cancel = cancelButton(this, u"cancelDirectorySizeCalculationButton"_s);
    header->addWidget(m_cancel, 0, Qt::AlignTop);
    connect(m_cancel, &QToolButton::clicked, manager, &DirectorySizeCalculationManager::cancel);
    layout->addLayout(header);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(u"directorySizeCalculationProgressBar"_s);
    // Equal minimum and maximum put a QProgressBar in its busy state. No fraction is ever set on
    // this bar; `refresh` only shows or hides it.
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);

    auto* details = new QWidget(this);
    details->setObjectName(u"directorySizeCalculationDetails"_s);
    auto* grid = new QGridLayout(details);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    m_files = addDetailRow(grid, u"ファイル数"_s, details);
    m_folders = addDetailRow(grid, u"フォルダ数"_s, details);
    m_total = addDetailRow(grid, u"合計容量"_s, details);
    layout->addWidget(details);

    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    QPalette red = m_error->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_error->setPalette(red);
    layout->addWidget(m_error);
    layout->addStretch(1);

    // The first `refresh` needs every label to exist, so it comes last. Without it the window
    // would stay blank until the manager's next signal, which matters when the run is already
    // over.
    connect(manager, &DirectorySizeCalculationManager::changed, this, &DirectorySizeCalculationView::refresh);
    refresh();
}

void DirectorySizeCalculationView::refresh() {
    // The QPointer turns null once the manager is destroyed; the labels then keep their last text.
    if (!m_manager)
        return;
    const bool running = m_manager->isRunning();
    // The width is measured with the label's own bold font. Cutting in the middle keeps both the
    // start and the end of a long title visible within 280 pixels.
    m_title->setText(m_title->fontMetrics().elidedText(m_manager->title(), Qt::ElideMiddle, 280));
    m_state->setText(running ? u"容量を計算中…"_s : u"計算が完了しました"_s);
    m_cancel->setVisible(running);
    m_bar->setVisible(running);
    const DirectorySizeCalculationResult& result = m_manager->result();
    m_files->setText(QString::number(result.fileCount) + u"個"_s);
    m_folders->setText(QString::number(result.folderCount) + u"個"_s);
    m_total->setText(FileTableValueFormatter::fileSize(result.totalBytes));
    // Without an error the label is hidden and also emptied, so the message of an earlier run
    // can't linger.
    m_error->setVisible(m_manager->errorMessage().has_value());
    m_error->setText(m_manager->errorMessage().value_or(QString()));
}

} // namespace sorvandel
