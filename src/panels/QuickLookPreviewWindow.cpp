/*
 * Builds the preview panel's widgets and carries each request from an index to the screen. A
 * request reads the data source, loads the item on a pool thread and posts the result back through
 * an owner guard, where it is shown on the page for its kind. A generation number, raised with
 * every request, ties a result to the request that started it, so a slow load cannot replace a
 * newer one. The preview shown last is kept, because resizing the window scales its image again.
 */
#include "QuickLookPreviewWindow.h"

#include "operations/FileTableValueFormatter.h"
#include "platform/MainThread.h"
#include "platform/ThreadPools.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrentRun>

namespace sorvandel {

using namespace Qt::StringLiterals;

namespace {

// The label that takes this text renders rich text, so the name and the values are escaped: a file
// called "<b>.txt" shows as written. Labels are fixed strings and go in as they are. A missing
// size or date leaves its row out.
QString informationText(const QuickLookPreview& preview) {
    QString html = u"<p><b>"_s + preview.name.toHtmlEscaped() + u"</b></p><table>"_s;
    const auto row = [&](const QString& label, const QString& value) {
        html += u"<tr><td style='color:gray; padding-right:12px'>"_s + label + u"</td><td>"_s +
                value.toHtmlEscaped() + u"</td></tr>"_s;
    };
    row(u"種類"_s, preview.kindDescription);
    if (preview.size)
        row(u"サイズ"_s, FileTableValueFormatter::fileSize(*preview.size));
    if (preview.modificationDate)
        row(u"変更日"_s, QLocale().toString(preview.modificationDate->toLocalTime(), QLocale::LongFormat));
    return html + u"</table>"_s;
}

} // namespace

QuickLookPreviewWindow::QuickLookPreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_title(new QLabel(this))
    , m_counter(new QLabel(this))
    , m_pages(new QStackedWidget(this))
    , m_imageView(new QLabel(this))
    , m_textView(new QPlainTextEdit(this))
    , m_iconView(new QLabel(this))
    , m_information(new QLabel(this)) {
    setObjectName(u"quickLookPanel"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(640, 480);

    m_title->setObjectName(u"quickLookTitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    m_counter->setObjectName(u"quickLookCounter"_s);
    auto* header = new QHBoxLayout;
    header->addWidget(m_title, 1);
    header->addWidget(m_counter);

    m_imageView->setObjectName(u"quickLookImage"_s);
    m_imageView->setAlignment(Qt::AlignCenter);
    // A label's minimum size follows its pixmap; without this the window could not be made smaller
    // than the picture it shows.
    m_imageView->setMinimumSize(1, 1);
    m_textView->setObjectName(u"quickLookText"_s);
    m_textView->setReadOnly(true);
    m_textView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    auto* informationPage = new QWidget(this);
    auto* informationLayout = new QHBoxLayout(informationPage);
    m_iconView->setObjectName(u"quickLookIcon"_s);
    m_iconView->setAlignment(Qt::AlignCenter);
    m_information->setObjectName(u"quickLookInformation"_s);
    m_information->setTextFormat(Qt::RichText);
    m_information->setWordWrap(true);
    informationLayout->addWidget(m_iconView);
    informationLayout->addWidget(m_information, 1);

    // showInformation() selects its page by index 2, so the information page must stay the third
    // one added.
    m_pages->addWidget(m_imageView);
    m_pages->addWidget(m_textView);
    m_pages->addWidget(informationPage);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(m_pages, 1);
}

void QuickLookPreviewWindow::reload(int index) {
    const int count = m_dataSource ? m_dataSource->numberOfPreviewItems() : 0;
    // Out-of-range requests stop at the ends, which lets the arrow keys pass m_index ± 1
    // unchecked: with three items, 3 becomes 2 and -1 becomes 0.
    m_index = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    m_counter->setText(count > 1 ? QString::number(m_index + 1) + u" / "_s + QString::number(count)
                                 : QString());
    const std::optional<QString> path = m_dataSource ? m_dataSource->previewItemAt(m_index) : std::nullopt;
    // Raised before the path is checked, so a request that finds no item still makes a load under
    // way obsolete.
    const quint64 generation = ++m_generation;
    if (!path)
        return;
    // A fixed box, not the view's present size: a later resize scales the kept image and needs no
    // new load.
    const QSize box = QSize(1600, 1600);
    const OwnerGuard owner(this);
    ThreadPools::forPath(ThreadPools::userInitiated(), *path)
        ->start([owner, path = *path, box, generation, this] {
            QuickLookPreview preview = QuickLookPreview::load(path, box);
            owner.post([this, preview = std::move(preview), generation] {
                // Compared on delivery, not in the pool task, since another reload() may have come
                // while the result was waiting.
                if (generation == m_generation)
                    showPreview(preview);
            });
        });
}

void QuickLookPreviewWindow::showPreview(const QuickLookPreview& preview) {
    // Stored first: updateImage() reads m_preview, not the argument.
    m_preview = preview;
    m_title->setText(preview.name);
    setWindowTitle(preview.name);
    switch (preview.kind) {
    case QuickLookPreview::Kind::Image:
        m_pages->setCurrentWidget(m_imageView);
        updateImage();
        break;
    case QuickLookPreview::Kind::Text:
        m_textView->setPlainText(preview.text);
        m_pages->setCurrentWidget(m_textView);
        break;
    case QuickLookPreview::Kind::Information:
        showInformation(preview);
        break;
    }
    Q_EMIT previewShown(preview.path);
}

void QuickLookPreviewWindow::showInformation(const QuickLookPreview& preview) {
    QPixmap icon = QPixmap::fromImage(QuickLookPreview::iconFor(preview.image, preview.item, m_appearance));
    // Scaling a null pixmap only draws a warning from Qt, so an empty icon is passed on as it is.
    if (!icon.isNull())
        icon = icon.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_iconView->setPixmap(icon);
    m_information->setText(informationText(preview));
    m_pages->setCurrentIndex(2);
}

// Only ever scales down: in an 800 × 800 view a 1600 × 1200 image becomes 800 × 600, while a 400 ×
// 300 one keeps its size. It starts from the loaded image each time, so repeated resizing does not
// blur it. For other kinds of preview it does nothing.
void QuickLookPreviewWindow::updateImage() {
    if (!m_preview || m_preview->kind != QuickLookPreview::Kind::Image)
        return;
    const QSize area = m_imageView->size();
    QImage shown = m_preview->image;
    if (shown.width() > area.width() || shown.height() > area.height())
        shown = shown.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_imageView->setPixmap(QPixmap::fromImage(shown));
}

void QuickLookPreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        hide();
        return;
    case Qt::Key_Left:
        reload(m_index - 1);
        return;
    case Qt::Key_Right:
        reload(m_index + 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void QuickLookPreviewWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event when the window gains activation and when it loses it; isActiveWindow()
    // lets only the gain through.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_delegate)
        m_delegate->windowDidBecomeKey(this);
}

void QuickLookPreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateImage();
}

} // namespace sorvandel
