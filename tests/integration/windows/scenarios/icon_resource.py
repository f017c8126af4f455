"""Icon group 32512 in English (United States): six 32-bit images, 16 to
256 pixels in that order, each the committed PNG file as icon resource 1
to 6."""

from pathlib import Path

from wine_session import check, windows_path


ICON_SIZES = (16, 24, 32, 48, 64, 256)


ICON_IMAGES = Path(__file__).resolve().parents[4] / "src" / "main" / "resources" / "icon"


def run(s):
    facts = s.probe("icon-group", windows_path(s.args.program))
    check(facts.get("group") == "32512", f"icon groups {facts.get('group')}")
    check(facts.get("group_language") == "1033", f"group languages {facts.get('group_language')}")
    check(facts.get("group_kind") == "1", f"group of kind {facts.get('group_kind')}")
    entries, images = facts.get("entry", []), facts.get("image", [])
    check(len(entries) == 6 and len(images) == 6, f"entries {entries}, images {images}")
    for number, (size, entry, image) in enumerate(zip(ICON_SIZES, entries, images), start=1):
        png = (ICON_IMAGES / f"{size}.png").stat().st_size
        side = size % 256
        check(entry == f"{side}|{side}|0|1|32|{png}|{number}", f"entry {number}: {entry}")
        check(image == f"{number}|{png}|1033|png", f"icon resource {number}: {image}")
