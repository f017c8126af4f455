"""The program's main window carries the program's icon: _NET_WM_ICON holds
one 32 x 32 image, a blue rounded square with a white "T" and transparent
corners, as the program's image decodes."""

from harness import check

PAGE = "<!doctype html><title>Tavrino test site</title><body>icon</body>"
BLUE = 0xFF1257B0
WHITE = 0xFFFFFFFF


def icon_images(bench, window):
    """{(width, height): [ARGB cardinals, top row first]} of _NET_WM_ICON."""
    text = bench._x_tool(["xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c",
                          "=$0+", "_NET_WM_ICON"])
    _, _, numbers = text.partition("=")
    values = [int(v) for v in numbers.replace(",", " ").split() if v.isdigit()]
    images = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        images[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return images


def near(argb, want):
    """The same alpha, and each colour within the few steps scaling moves it."""
    return argb >> 24 == want >> 24 and all(
        abs((argb >> shift & 0xFF) - (want >> shift & 0xFF)) <= 3 for shift in (0, 8, 16))


def run(bench):
    bench.site.pages["/"] = ("text/html; charset=utf-8", PAGE)
    program = bench.start("main", "tavrino-kuv-site")
    window = bench.find_window("KUV Dorvane")
    bench.site.wait_for("/")

    images = icon_images(bench, window)
    check(list(images) == [(32, 32)], f"icon sizes {list(images)}")
    pixels = images[(32, 32)]
    check(len(pixels) == 1024, f"{len(pixels)} pixels")
    for x, y, want in [(8, 10, WHITE), (16, 22, WHITE), (8, 22, BLUE), (5, 26, BLUE),
                       (26, 4, BLUE)]:
        check(near(pixels[y * 32 + x], want), f"pixel {x},{y}: {pixels[y * 32 + x]:#010x}")
    check(pixels[0] >> 24 == 0 and pixels[-1] >> 24 == 0, "corners not transparent")

    bench.close_window(window)
    status = program.wait()
    check(status == 0, f"exit status {status}; stderr: {program.stderr()[-2000:]}")
