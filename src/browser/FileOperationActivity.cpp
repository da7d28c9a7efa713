/*
 * Passes both properties through publish(), with begin() and end() pairing the two setters in a
 * fixed order.
 */
#include "FileOperationActivity.h"

#include "platform/PublishedProperty.h"

namespace sorvandel {

FileOperationActivity::FileOperationActivity(QObject* parent)
    : QObject(parent) {}

void FileOperationActivity::begin(const QString& statusText) {
    // The state goes first, so a listener to the text change already finds isPerforming() true.
    setPerforming(true);
    setStatusText(statusText);
}

void FileOperationActivity::end() {
    setPerforming(false);
    setStatusText(std::nullopt);
}

void FileOperationActivity::setPerforming(bool value) {
    publish(this, m_isPerforming, value, &FileOperationActivity::isPerformingChanged);
}

void FileOperationActivity::setStatusText(std::optional<QString> text) {
    publish(this, m_statusText, std::move(text), &FileOperationActivity::statusTextChanged);
}

} // namespace sorvandel
