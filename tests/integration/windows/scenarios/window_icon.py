"""The product's window carries the program's icon: a 32-pixel blue
square with a white "T" and transparent corners."""

import subprocess

from wine_session import WINDOW_CLASS, WINDOW_TITLE, check


def window_icons(display_env, title):
    """The images of _NET_WM_ICON on the X window titled `title`, which Wine's
    X11 driver makes from the window's icon: {(width, height): [ARGB...]}."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=display_env, capture_output=True,
                          text=True, timeout=30).stdout
    ids = [line.split()[0] for line in tree.splitlines() if f'"{title}"' in line]
    check(ids, f"no X window titled {title!r}")
    text = subprocess.run(["xprop", "-id", ids[0], "-notype", "-f", "_NET_WM_ICON", "32c",
                           "=$0+", "_NET_WM_ICON"], env=display_env, capture_output=True,
                          text=True, timeout=30).stdout
    _, _, numbers = text.partition("=")
    values = [int(v) for v in numbers.replace(",", " ").split() if v.isdigit()]
    icons = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        icons[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def run(s):
    s.install_runtime()
    out = s.launch("product", s.args.program)
    s.probe("find", WINDOW_CLASS, "-", "30000")
    icons = window_icons(s.env, WINDOW_TITLE)
    check((32, 32) in icons, f"window icon sizes {sorted(icons)}")
    pixels = icons[(32, 32)]

    def near(x, y, argb):
        got = pixels[y * 32 + x]
        return all(abs((got >> shift & 0xFF) - (argb >> shift & 0xFF)) <= 3
                   for shift in (0, 8, 16)) and got >> 24 == argb >> 24

    check(pixels[0] >> 24 == 0, f"corner pixel {pixels[0]:#010x}")
    check(near(8, 10, 0xFFFFFFFF) and near(16, 22, 0xFFFFFFFF), "no white T in the window icon")
    check(near(8, 22, 0xFF1257B0) and near(5, 26, 0xFF1257B0), "no blue in the window icon")
    s.probe("close", WINDOW_CLASS, "-")
    code, _, stderr = s.finished(out)
    check(code == "0x00000000", f"exit code {code}, standard error {stderr!r}")
