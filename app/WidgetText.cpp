#include "app/WidgetText.h"

#include "crypto/SecureWipe.h"

#include <algorithm>
#include <utility>

namespace vortelle {

void WipeText(QString& Shown) noexcept {
    if (!Shown.isEmpty() && Shown.isDetached()) {
        SecureWipe(Shown.data(), static_cast<std::size_t>(Shown.size()) * sizeof(QChar));
    }
    Shown = QString();
}

void AppendWiped(QString& Text, QStringView Piece) {
    const qsizetype needed = Text.size() + Piece.size();
    if (needed > Text.capacity() || !Text.isDetached()) {
        QString bigger;
        bigger.reserve(std::max<qsizetype>(needed, 2 * Text.capacity()));
        bigger += Text;
        WipeText(Text);
        Text = std::move(bigger);
    }
    Text += Piece;
}

} // namespace vortelle
