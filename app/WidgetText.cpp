/*
 * Overwrites text in place, skipping shared buffers, where data() would detach a fresh copy.
 */
#include "app/WidgetText.h"

#include "crypto/SecureWipe.h"

namespace vortelle {

void WipeText(QString& Shown) noexcept {
    if (!Shown.isEmpty() && Shown.isDetached()) {
        SecureWipe(Shown.data(), static_cast<std::size_t>(Shown.size()) * sizeof(QChar));
    }
    Shown = QString();
}

} // namespace vortelle
