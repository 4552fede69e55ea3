// The viewer's icon, drawn once into its two masks: an eye with a black
// outline, a white eyeball and a black pupil with a white glint.
#include "scryvel/icon.h"

#include <array>

namespace {

constexpr int kSide = 64;
constexpr int kStride = kSide / 8;

// Distance measure of an ellipse centred in the icon: < 1 inside.
double ellipse(int x, int y, double rx, double ry) {
    const double dx = (x + 0.5 - kSide / 2.0) / rx, dy = (y + 0.5 - kSide / 2.0) / ry;
    return dx * dx + dy * dy;
}

struct Masks {
    std::array<BYTE, kStride * kSide> and_mask{};
    std::array<BYTE, kStride * kSide> xor_mask{};
    ICONDEF def{};

    Masks() {
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const double eye = ellipse(x, y, 31.0, 18.0);
                const double pupil = ellipse(x, y, 11.0, 11.0);
                const double glint = ellipse(x + 4, y + 4, 3.0, 3.0);
                bool opaque = eye < 1.0;
                bool white = eye < 0.8 && (pupil >= 1.0 || glint < 1.0);
                const int at = y * kStride + x / 8;
                const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
                if (!opaque) and_mask[static_cast<std::size_t>(at)] |= bit;
                if (opaque && white) xor_mask[static_cast<std::size_t>(at)] |= bit;
            }
        }
        def = ICONDEF{kSide, kSide, kSide / 2, kSide / 2, and_mask.data(), xor_mask.data()};
    }
};

}  // namespace

const ICONDEF& SnoopIcon() {
    static const Masks masks;
    return masks.def;
}
