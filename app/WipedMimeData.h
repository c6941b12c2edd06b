#pragma once

// Selected log text where the clipboard and the X11 PRIMARY selection take
// it: converted to UTF-8 once, handed to every reader from that one buffer,
// and wiped when the clipboard lets it go (replaced, cleared, or the program
// ends).

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace vortelle {

class TWipedMimeData final : public QMimeData {
    Q_OBJECT

public:
    // Takes Text as "text/plain" and wipes Text (unless another QString
    // shares its buffer). Throws std::bad_alloc.
    explicit TWipedMimeData(QString& Text);
    ~TWipedMimeData() override;

    // The text's UTF-8 bytes: the one copy readers share.
    const QByteArray& Bytes() const noexcept { return fBytes; }

    bool hasFormat(const QString& MimeType) const override;
    QStringList formats() const override;

protected:
    // Hands out fBytes itself (shared, never copied) as a QByteArray; a
    // QString is made for a reader that asks for one.
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

private:
    QByteArray fBytes;
};

// Puts Text into the clipboard (Ctrl+C) as TWipedMimeData, and wipes Text.
void CopyToClipboard(QString& Text);

// Gives up the X11 PRIMARY selection when this program owns it, so that the
// text selected in a log closed since is no longer served to other clients;
// its data is wiped as the clipboard lets it go. The CLIPBOARD is left alone.
void GiveUpPrimarySelection() noexcept;

} // namespace vortelle
