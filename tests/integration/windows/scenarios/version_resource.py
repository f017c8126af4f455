"""version resource"""

from wine_session import check, windows_path


def run(s):
    facts = s.probe("version", windows_path(s.args.program))
    expected = {
        "fixed_file_version": "1.0.0.0",
        "fixed_product_version": "1.0.0.0",
        "fixed_flags_mask": "0x3f",
        "fixed_flags": "0x0",
        "fixed_os": "0x4",      # VOS__WINDOWS32
        "fixed_type": "0x1",    # VFT_APP
        "translation": "000004b0",
        "CompanyName": "KUV Dorvane",
        "FileDescription": "Tavrino KUV",
        "FileVersion": "1.0.0",
        "ProductName": "Tavrino KUV",
        "ProductVersion": "1.0.0",
    }
    wrong = {k: (facts.get(k), v) for k, v in expected.items() if facts.get(k) != v}
    check(not wrong, f"version resource (found, expected): {wrong}")
