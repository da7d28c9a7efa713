/*
 * Builds the information panel once, in its constructor, from a snapshot: header, value grid and
 * button row stand in one column of fixed width, with dividers between them. The header shows
 * whatever icon the loader answers at once and may swap it later through a callback that can
 * outlive the panel. The grid is filled from rows(), which decides what appears and in which
 * order. After that only the icon changes; the buttons just emit a request or accept the dialog.
 */
#include "views/FileInfoView.h"

#include "files/SharedFileIconCache.h"
#include "operations/FileTableValueFormatter.h"
#include "platform/DesktopWords.h"
#include "views/MiddleTruncatedLabel.h"
#include "views/SymbolIcons.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace sorvandel {

namespace {

constexpr int panelWidth = 460;
constexpr int iconSide = 64;

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The palette comes in by value, so the caller's stays as it is. The text keeps its colour at 62 %
// opacity and so suits light and dark themes alike.
QPalette secondary(QPalette palette) {
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.62f);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

// A value: at most two lines of the width its column gets, cut in the middle beyond that (the full
// value is then its tooltip), selectable so that it can be copied.
QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new MiddleTruncatedLabel(text, 2, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

FileInfoView::FileInfoView(FileInfoSnapshot snapshot, IconLoader iconLoader, QWidget* parent)
    : QDialog(parent)
    , m_snapshot(std::move(snapshot)) {
    setObjectName(u"fileInfoView"_s);
    setWindowTitle(m_snapshot.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);
    // Ties the dialog to the size its content asks for: the user can't resize it, and it grows
    // with values that take two lines.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(makeHeader(iconLoader));
    column->addWidget(divider(this));
    column->addWidget(makeGrid());
    column->addWidget(divider(this));

    // The buttons sit in a row of the panel's width; on their own they would each be given it.
    auto* buttonRow = new QWidget(this);
    auto* buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* revealButton = new QPushButton(DesktopWords::revealInFileManager, buttonRow);
    revealButton->setObjectName(u"revealInFinderButton"_s);
    // Push buttons in a dialog are auto-default, and a focused one would take over Enter. Turned
    // off here, so that Enter stays with the close button.
    revealButton->setAutoDefault(false);
    connect(revealButton, &QPushButton::clicked, this, [this] { Q_EMIT revealRequested(m_snapshot.urls); });
    auto* closeButton = new QPushButton(u"閉じる"_s, buttonRow);
    closeButton->setObjectName(u"closeFileInfoButton"_s);
    closeButton->setDefault(true);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(revealButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    column->addWidget(buttonRow);
    // Runs after all parts exist, as it sets the width of those it finds: 460 less the two margins
    // of 22 is 416 points. Only direct children are fixed; the labels and buttons inside them are
    // left to their own layouts.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setFixedWidth(panelWidth - 44);
}

QWidget* FileInfoView::makeHeader(const IconLoader& iconLoader) {
    auto* header = new QWidget(this);
    header->setObjectName(u"fileInfoHeader"_s);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    m_icon = new QLabel(header);
    m_icon->setObjectName(u"fileInfoIcon"_s);
    m_icon->setFixedSize(iconSide, iconSide);
    m_icon->setAlignment(Qt::AlignCenter);
    // Serves both the immediate answer and a later completion. The guarded pointer turns null with
    // the label, so a completion after the panel is gone does nothing, and an empty image leaves
    // the present icon standing.
    const auto showImage = [label = QPointer<QLabel>(m_icon)](const FileIconImage& image) {
        if (!label || image.bitmap.isNull())
            return;
        QImage bitmap = image.bitmap;
        // The ratio of pixels to points: a bitmap 128 pixels wide for a size of 64 points gets 2
        // and stays sharp on a dense screen.
        if (image.size.width() > 0)
            bitmap.setDevicePixelRatio(bitmap.width() / image.size.width());
        QPixmap pixmap = QPixmap::fromImage(bitmap);
        // Fitted in points, then scaled in pixels: a 256 x 128 bitmap at ratio 2 measures 128 x 64
        // points, fits the box as 64 x 32, and is scaled to 128 x 64 pixels. Fitting the pixels to
        // the box directly would halve the sharpness.
        const QSize fitted =
            bitmap.deviceIndependentSize().toSize().scaled(QSize(iconSide, iconSide), Qt::KeepAspectRatio);
        label->setPixmap(
            pixmap.scaled(fitted * pixmap.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    };
    // An empty loader is allowed and leads to the symbol below, as do several items.
    if (m_snapshot.urls.size() == 1 && iconLoader) {
        // The snapshot has no folder flag to read here, so a folder is told by its missing size
        // together with its kind text. The text must match the one the snapshot is made with, or
        // the loader is asked for a file's icon.
        const bool folder = !m_snapshot.totalFileSize && m_snapshot.kindDescription == u"フォルダ"_s;
        const FileIconLoad load =
            iconLoader(m_snapshot.urls.first(), folder, QSizeF(iconSide, iconSide), showImage);
        showImage(load.image);
        // A load still running when the panel is destroyed is cancelled; the connection holds the
        // request until then.
        if (load.request)
            connect(this, &QObject::destroyed, [request = load.request] { request->cancel(); });
    } else {
        const QColor colour = secondary(palette()).color(QPalette::WindowText);
        // Drawn at 48 points, which leaves 8 on each side of the centred symbol in the 64 point
        // box.
        const QImage symbol =
            SymbolIcons::tintedImage(u"doc.on.doc"_s, iconSide - 16, colour, devicePixelRatioF());
        m_icon->setPixmap(QPixmap::fromImage(symbol));
    }
    row->addWidget(m_icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new MiddleTruncatedLabel(m_snapshot.title, 2, header);
    title->setObjectName(u"fileInfoTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* kind = new MiddleTruncatedLabel(m_snapshot.kindDescription, 2, header);
    kind->setObjectName(u"fileInfoKind"_s);
    kind->setPalette(secondary(kind->palette()));
    texts->addWidget(title);
    texts->addWidget(kind);
    // The stretch gives the texts all the width the icon leaves: 416 - 64 - 16 = 336 points.
    row->addLayout(texts, 1);
    return header;
}

QList<std::pair<QString, QString>> FileInfoView::rows() const {
    QList<std::pair<QString, QString>> rows;
    // A single item gets no count row.
    if (m_snapshot.itemCount >= 2)
        rows.append({u"項目数"_s, QString::number(m_snapshot.itemCount)});
    rows.append({u"種類"_s, m_snapshot.kindDescription});
    // This row stays even without a size and then shows two dashes. A size of 0 is a known value
    // and is formatted like any other.
    rows.append({u"サイズ"_s, m_snapshot.totalFileSize
                                  ? FileTableValueFormatter::fileSize(*m_snapshot.totalFileSize)
                                  : u"--"_s});
    if (m_snapshot.locationURL)
        rows.append({u"場所"_s, *m_snapshot.locationURL});
    if (m_snapshot.creationDate)
        rows.append({u"作成日"_s, dateText(*m_snapshot.creationDate)});
    if (m_snapshot.modificationDate)
        rows.append({u"変更日"_s, dateText(*m_snapshot.modificationDate)});
    return rows;
}

QWidget* FileInfoView::makeGrid() {
    auto* grid = new QWidget(this);
    grid->setObjectName(u"fileInfoGrid"_s);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(18);
    layout->setVerticalSpacing(10);
    int row = 0;
    for (const auto& [label, value] : rows()) {
        auto* name = new QLabel(label, grid);
        name->setPalette(secondary(name->palette()));
        layout->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
        QLabel* text = valueLabel(value, grid);
        text->setObjectName(u"fileInfoValue"_s);
        // Not aligned across: the value takes the column's whole width, which its lines are made for.
        layout->addWidget(text, row, 1, Qt::AlignTop);
        ++row;
    }
    // The label column keeps its natural width and the values get the rest.
    layout->setColumnStretch(1, 1);
    return grid;
}

QString FileInfoView::dateText(const QDateTime& date) {
    // The pattern fixes the order whatever the locale; month, day and hour are not padded, minutes
    // and seconds are: 2024年3月5日 9:07:02.
    return QLocale().toString(date.toLocalTime(), u"yyyy年M月d日 H:mm:ss"_s);
}

FileInfoView::IconLoader FileInfoView::standardIconLoader() {
    return [](const QString& path, bool isDirectory, QSizeF size,
              std::function<void(const FileIconImage&)> completion) {
        // The shared cache is looked up at each call, not when the loader is made.
        return SharedFileIconCache::shared()->icon(path, isDirectory, std::nullopt, size, false,
                                                   std::move(completion));
    };
}

} // namespace sorvandel
