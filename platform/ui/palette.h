/*
 * Defines the fixed colours that the painting code shares. They are inline statics, so the header
 * can be included in many source files and needs no separate definition.
 */
#pragma once

#include <QColor>

// The app's colours. Ui inherits them, so views write `BLUE`, `INK` …
struct Palette {
    static inline const QColor PAPER{0xf4, 0xf7, 0xff};
    static inline const QColor INK{0x12, 0x1d, 0x37};
    static inline const QColor BLUE{0x35, 0x4d, 0xe8};
    static inline const QColor TINT{0xed, 0xf1, 0xff};
    static inline const QColor LINE{0xdd, 0xe5, 0xf4};
    static inline const QColor MUTED{0x52, 0x61, 0x7b};
    static inline const QColor WHITE{0xff, 0xff, 0xff};

    // Each step darkens its base: BLUE's red goes from 0x35 to 0x2c to 0x25, and TINT's from 0xed
    // to 0xe0 to 0xd4.
    static inline const QColor PRIMARY_HOVER{0x2c, 0x43, 0xd7};
    static inline const QColor PRIMARY_PRESSED{0x25, 0x3b, 0xc6};
    static inline const QColor SECONDARY_HOVER{0xe0, 0xe7, 0xff};
    static inline const QColor SECONDARY_PRESSED{0xd4, 0xdf, 0xff};
    static inline const QColor DISABLED{0xf1, 0xf4, 0xf9};
    static inline const QColor FIELD_IDLE{0xf8, 0xfa, 0xff};
    // BLUE lightened 35 % toward white.
    static inline const QColor FOCUS_RING{0x7c, 0x8b, 0xf0};
    static inline const QColor ONLINE{0x08, 0x72, 0x5b};
    static inline const QColor SCROLL_GRABBER{0xc2, 0xcd, 0xeb};
};
