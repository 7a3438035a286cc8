#!/usr/bin/env python3
"""Writes the app's vector icons, the sources of its raster art and its sounds.

Run from anywhere: the files land next to this script's parent folder
(platform/assets/). `remake` then turns the art sources into WebP/PNG.
Only the Python standard library is used, so the assets can be remade on
any machine.
"""

import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.dirname(HERE)

# Tinted icons are drawn in white: the app multiplies their colours by the
# tint, so white becomes exactly the tint colour.
TINTABLE = "#ffffff"
BLUE = "#354de8"


def svg(body, colour=TINTABLE, width=2.0):
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">\n'
        f'<g fill="none" stroke="{colour}" stroke-width="{width}" '
        'stroke-linecap="round" stroke-linejoin="round">\n'
        f"{body}\n</g>\n</svg>\n"
    )


ICONS = {
    "home": svg('<path d="M3 11 L12 3.5 L21 11"/>'
                '<path d="M5.5 9.5 V20 H18.5 V9.5"/><path d="M10 20 V14.5 H14 V20"/>'),
    "messages": svg('<path d="M6 4.5 H18 A2.5 2.5 0 0 1 20.5 7 V14 A2.5 2.5 0 0 1 18 16.5 '
                    'H10 L5.5 20 V16.5 A2.5 2.5 0 0 1 3.5 14 V7 A2.5 2.5 0 0 1 6 4.5 Z"/>'
                    '<path d="M8 10.5 H16"/>'),
    "leaderboard": svg('<path d="M3 20.5 H21"/><path d="M4.5 20.5 V13 H9 V20.5"/>'
                       '<path d="M9 20.5 V7 H15 V20.5"/><path d="M15 20.5 V10.5 H19.5 V20.5"/>'),
    "profile": svg('<circle cx="12" cy="8" r="4"/>'
                   '<path d="M4.5 20.5 C5 16.5 8 14.5 12 14.5 C16 14.5 19 16.5 19.5 20.5"/>'),
    "back": svg('<path d="M15 5 L8 12 L15 19"/>', colour=BLUE, width=2.4),
    "copy": svg('<rect x="8.5" y="8.5" width="12" height="12" rx="2"/>'
                '<path d="M15.5 8.5 V5.5 A2 2 0 0 0 13.5 3.5 H5.5 A2 2 0 0 0 3.5 5.5 '
                'V13.5 A2 2 0 0 0 5.5 15.5 H8.5"/>'),
    "check": svg('<path d="M4.5 12.5 L10 18 L19.5 6.5"/>', width=2.6),
    "chevron": svg('<path d="M9 5 L16 12 L9 19"/>', width=2.4),
    "settings": svg('<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="7"/>'
                    + "".join(
                        '<path d="M{:.2f} {:.2f} L{:.2f} {:.2f}"/>'.format(
                            12 + 7 * math.cos(a), 12 + 7 * math.sin(a),
                            12 + 9.5 * math.cos(a), 12 + 9.5 * math.sin(a))
                        for a in (i * math.pi / 4 for i in range(8)))),
    "shield": svg('<path d="M12 3 L19.5 6 V11.5 C19.5 16 16.5 19.5 12 21 '
                  'C7.5 19.5 4.5 16 4.5 11.5 V6 Z"/><path d="M9 12 L11.2 14.2 L15.5 9.8"/>'),
    "exit": svg('<path d="M13.5 4 H6.5 A2 2 0 0 0 4.5 6 V18 A2 2 0 0 0 6.5 20 H13.5"/>'
                '<path d="M10.5 12 H20.5"/><path d="M16.5 8 L20.5 12 L16.5 16"/>'),
    "gamepad": svg('<path d="M7.5 7.5 H16.5 C19.5 7.5 21.5 10.5 21.5 14 C21.5 16.5 20.2 18 18.7 18 '
                   'C17.2 18 16.3 16.6 15.3 15.3 H8.7 C7.7 16.6 6.8 18 5.3 18 C3.8 18 2.5 16.5 '
                   '2.5 14 C2.5 10.5 4.5 7.5 7.5 7.5 Z"/><path d="M7.5 10.5 V14 M5.75 12.25 H9.25"/>'
                   '<circle cx="15.5" cy="11.5" r="0.6"/><circle cx="17.5" cy="13.5" r="0.6"/>'),
    "announce": svg('<path d="M4 10 V14 H7.5 L15 18.5 V5.5 L7.5 10 Z"/>'
                    '<path d="M18 9 C19.6 10.3 19.6 13.7 18 15"/><path d="M7.5 14 L9 19.5"/>',
                    colour=BLUE),
}

# Preset avatars: a face on a coloured ground, each with its own hair and mood.
AVATARS = [
    # ground, skin, hair, hair style, cheek
    ("#7aa2ff", "#ffd9b8", "#2b2340", "bob", "#ff9c9c"),
    ("#ffb86b", "#f1c19b", "#5a3217", "spiky", "#f48a7a"),
    ("#6fd3b0", "#ffe0c4", "#1f3b4d", "cap", "#ffa3a3"),
    ("#f58fb5", "#f7cfae", "#803c1e", "buns", "#ff8f9e"),
    ("#9d8cff", "#e9b892", "#1c1c28", "curly", "#e8877a"),
    ("#4fc3e8", "#ffdcc0", "#d9a441", "side", "#ffa0a0"),
    ("#ffd45c", "#d9a07a", "#2d1c12", "short", "#e07f6a"),
    ("#8fd16a", "#ffe3c9", "#6b4bb5", "long", "#ff9fb0"),
]

HAIR = {
    "bob": '<path d="M68 126 C62 70 98 46 128 46 C158 46 194 70 188 126 L176 150 '
           'C176 100 158 84 128 84 C98 84 80 100 80 150 Z" fill="{h}"/>',
    "spiky": '<path d="M74 112 L84 60 L104 84 L116 48 L134 80 L152 50 L164 84 L184 64 '
             'L182 112 C170 92 150 84 128 84 C106 84 86 92 74 112 Z" fill="{h}"/>',
    "cap": '<path d="M70 110 C70 70 96 52 128 52 C160 52 186 70 186 110 Z" fill="{h}"/>'
           '<rect x="112" y="98" width="96" height="14" rx="7" fill="{h}"/>',
    "buns": '<circle cx="80" cy="66" r="22" fill="{h}"/><circle cx="176" cy="66" r="22" fill="{h}"/>'
            '<path d="M72 118 C70 74 98 56 128 56 C158 56 186 74 184 118 '
            'C170 96 150 88 128 88 C106 88 86 96 72 118 Z" fill="{h}"/>',
    "curly": "".join('<circle cx="{:.0f}" cy="{:.0f}" r="18" fill="{{h}}"/>'.format(
        128 + 58 * math.cos(a), 112 - 56 * math.sin(a))
        for a in (math.pi * i / 6 for i in range(7))),
    "side": '<path d="M70 124 C64 72 98 50 130 50 C166 50 192 74 186 118 '
            'C160 112 120 100 96 80 C92 96 84 110 70 124 Z" fill="{h}"/>',
    "short": '<path d="M74 108 C74 72 100 56 128 56 C156 56 182 72 182 108 '
             'C166 92 150 86 128 86 C106 86 90 92 74 108 Z" fill="{h}"/>',
    "long": '<path d="M66 200 C56 120 70 50 128 50 C186 50 200 120 190 200 L172 200 '
            'C176 130 164 86 128 86 C92 86 80 130 84 200 Z" fill="{h}"/>',
}


def avatar_svg(ground, skin, hair, style, cheek, mood):
    mouth = ('<path d="M108 150 Q128 168 148 150" fill="none" stroke="#3a2a2a" '
             'stroke-width="6" stroke-linecap="round"/>' if mood % 2 == 0 else
             '<ellipse cx="128" cy="154" rx="12" ry="9" fill="#7a2e35"/>')
    return f"""<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" width="256" height="256">
<rect width="256" height="256" fill="{ground}"/>
<circle cx="40" cy="220" r="70" fill="#ffffff" fill-opacity="0.18"/>
<circle cx="230" cy="30" r="50" fill="#ffffff" fill-opacity="0.14"/>
<path d="M48 256 C56 206 92 186 128 186 C164 186 200 206 208 256 Z" fill="#ffffff" fill-opacity="0.85"/>
<circle cx="128" cy="124" r="58" fill="{skin}"/>
{HAIR[style].format(h=hair)}
<circle cx="106" cy="126" r="7" fill="#2a2230"/>
<circle cx="150" cy="126" r="7" fill="#2a2230"/>
<circle cx="94" cy="146" r="9" fill="{cheek}" fill-opacity="0.7"/>
<circle cx="162" cy="146" r="9" fill="{cheek}" fill-opacity="0.7"/>
{mouth}
</svg>
"""


CARD_ART = """<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1200 400" width="1200" height="400">
<defs>
<linearGradient id="g" x1="0" y1="0" x2="1" y2="1">
<stop offset="0" stop-color="#2f46e0"/><stop offset="1" stop-color="#5b6ff2"/>
</linearGradient>
</defs>
<rect width="1200" height="400" fill="url(#g)"/>
<circle cx="1080" cy="60" r="190" fill="#ffffff" fill-opacity="0.10"/>
<circle cx="960" cy="360" r="120" fill="#ffffff" fill-opacity="0.08"/>
<circle cx="120" cy="420" r="220" fill="#1c2fb8" fill-opacity="0.35"/>
<path d="M0 300 C200 240 380 360 600 300 C820 240 1000 330 1200 270 V400 H0 Z"
      fill="#ffffff" fill-opacity="0.07"/>
<g fill="#ffffff" fill-opacity="0.22">
<rect x="840" y="150" width="56" height="56" rx="14" transform="rotate(18 868 178)"/>
<circle cx="1010" cy="230" r="22"/>
<path d="M730 90 L760 140 L700 140 Z"/>
</g>
</svg>
"""

COVER = """<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 640 360" width="640" height="360">
<defs>
<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#4a8df0"/><stop offset="1" stop-color="#a9d4ff"/>
</linearGradient>
</defs>
<rect width="640" height="360" fill="url(#sky)"/>
<g fill="#ffffff" fill-opacity="0.85">
<ellipse cx="120" cy="90" rx="70" ry="22"/><ellipse cx="160" cy="76" rx="40" ry="22"/>
<ellipse cx="510" cy="250" rx="80" ry="24"/><ellipse cx="550" cy="236" rx="44" ry="22"/>
</g>
<g stroke="#ffffff" stroke-opacity="0.35" stroke-width="2">
""" + "".join(f'<path d="M{x} 0 V360"/>' for x in range(40, 640, 40)) + \
      "".join(f'<path d="M0 {y} H640"/>' for y in range(40, 360, 40)) + """
</g>
<g transform="translate(320 170) rotate(-14)">
<path d="M-150 0 C-150 -18 -120 -26 -80 -26 H120 C150 -26 170 -12 170 0 C170 12 150 26 120 26
         H-80 C-120 26 -150 18 -150 0 Z" fill="#f4f7ff"/>
<path d="M-20 -24 L40 -130 H78 L52 -24 Z" fill="#ff6b4a"/>
<path d="M-20 24 L40 130 H78 L52 24 Z" fill="#ff6b4a"/>
<path d="M-150 0 L-180 -58 H-150 L-112 -20 Z" fill="#ff6b4a"/>
<circle cx="120" cy="-4" r="10" fill="#354de8"/>
<circle cx="90" cy="-4" r="8" fill="#354de8"/>
</g>
<g fill="#121d37">
<circle cx="110" cy="300" r="14"/><circle cx="210" cy="280" r="14"/>
<path d="M104 286 L110 272 L116 286 Z"/><path d="M204 266 L210 252 L216 266 Z"/>
</g>
</svg>
"""

APP_ICON = """<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256" width="256" height="256">
<defs>
<linearGradient id="g" x1="0" y1="0" x2="1" y2="1">
<stop offset="0" stop-color="#4b63f5"/><stop offset="1" stop-color="#2437c9"/>
</linearGradient>
</defs>
<rect width="256" height="256" rx="56" fill="url(#g)"/>
<circle cx="186" cy="72" r="44" fill="#ffffff" fill-opacity="0.12"/>
<path d="M70 70 H186 L96 172 H190" fill="none" stroke="#ffffff" stroke-width="30"
      stroke-linecap="round" stroke-linejoin="round"/>
<circle cx="188" cy="196" r="12" fill="#ffd45c"/>
</svg>
"""


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


RATE = 44100


def tone(seconds, parts):
    """parts: list of (start, frequency, length, gain) summed with a fast attack
    and an exponential release, so nothing clicks."""
    samples = [0.0] * int(seconds * RATE)
    for start, freq, length, gain in parts:
        first = int(start * RATE)
        for i in range(int(length * RATE)):
            t = i / RATE
            env = min(1.0, t / 0.004) * math.exp(-5.0 * t / length)
            if first + i < len(samples):
                samples[first + i] += gain * env * math.sin(2 * math.pi * freq * t)
    return samples


def write_wav(path, samples):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(
            struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000)) for s in samples))


SOUNDS = {
    "ui_tap": tone(0.06, [(0, 1700, 0.05, 0.45), (0, 3400, 0.02, 0.12)]),
    "msg_notify": tone(0.42, [(0, 880, 0.22, 0.4), (0.12, 1320, 0.3, 0.4)]),
    "download_done": tone(0.6, [(0, 660, 0.2, 0.35), (0.12, 880, 0.2, 0.35),
                                (0.24, 1320, 0.36, 0.35)]),
}


def main():
    for name, text in ICONS.items():
        write(os.path.join(ASSETS, "icons", name + ".svg"), text)
    for i, look in enumerate(AVATARS, start=1):
        write(os.path.join(HERE, "art", f"avatar_{i:02d}.svg"), avatar_svg(*look, mood=i))
    write(os.path.join(HERE, "art", "card_art.svg"), CARD_ART)
    write(os.path.join(HERE, "art", "bomb_plane_cover.svg"), COVER)
    write(os.path.join(HERE, "art", "app_icon.svg"), APP_ICON)
    for name, samples in SOUNDS.items():
        write_wav(os.path.join(ASSETS, "audio", name + ".wav"), samples)


if __name__ == "__main__":
    main()
