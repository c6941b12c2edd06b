/*
 * Serves a text to the clipboard as text/plain from one UTF-8 buffer that is zeroed when its mime
 * object is destroyed, and lets go of the PRIMARY selection on request.
 */
#include "app/WipedMimeData.h"

#include "app/WidgetText.h"
#include "crypto/SecureWipe.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vortelle {

namespace {

const QString& PlainText() {
    static const QString format = QStringLiteral("text/plain");
    return format;
}

} // namespace

TWipedMimeData::TWipedMimeData(QString& Text) {
    // Declared before the conversion, so that Text is wiped even when toUtf8 throws.
    const TTextWiper wiper(Text);
    fBytes = Text.toUtf8();
}

TWipedMimeData::~TWipedMimeData() {
    // In place, without detaching: a reader still holding a shallow copy
    // (an X11 transfer in progress) sees zeros rather than keeping the text.
    if (!fBytes.isEmpty()) {
        // A non-const data() would detach a shared buffer and zero only the new copy.
        SecureWipe(const_cast<char*>(fBytes.constData()), static_cast<std::size_t>(fBytes.size()));
    }
}

bool TWipedMimeData::hasFormat(const QString& MimeType) const {
    return MimeType == PlainText();
}

QStringList TWipedMimeData::formats() const {
    return {PlainText()};
}

QVariant TWipedMimeData::retrieveData(const QString& MimeType, QMetaType Type) const {
    if (MimeType != PlainText()) {
        return {};
    }
    if (Type.id() == QMetaType::QString) {
        return QString::fromUtf8(fBytes);
    }
    return fBytes;
}

void CopyToClipboard(QString& Text) {
    // setMimeData takes ownership, so the object is not deleted here.
    auto* const data = new TWipedMimeData(Text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void GiveUpPrimarySelection() noexcept {
    QClipboard* const clipboard = QGuiApplication::clipboard();
    // Without the ownership test, clear could also empty a selection held by another program.
    if (clipboard != nullptr && clipboard->supportsSelection() && clipboard->ownsSelection()) {
        clipboard->clear(QClipboard::Selection);
    }
}

} // namespace vortelle
