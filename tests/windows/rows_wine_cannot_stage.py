"""Names the end-to-end rows that the Windows build skips under Wine, each
with its reason, from the one table of platform differences, and the
preview's link rows it skips, and says "Skipped" so that ctest shows them as
skipped rather than only inside the passing suites."""

import dataclasses
import sys

import harness
import preview_links_test


def main() -> int:
    traits = harness.PLATFORM_TRAITS["windows"]
    rows = [(field.name[:-len("_missing")].replace("_", " "),
             getattr(traits, field.name))
            for field in dataclasses.fields(traits)
            if field.name.endswith("_missing") and getattr(traits, field.name)]
    if "windows" in preview_links_test.NO_SYMBOLIC_LINKS:
        rows += [(row.label, preview_links_test.NO_SYMBOLIC_LINKS["windows"])
                 for row in preview_links_test.ROWS if row.kind == "symbolic"]
    if not rows:
        print("Every row runs under Wine")
        return 0
    print("Skipped under Wine, each row for the reason given:")
    for row, reason in rows:
        print(f"  {row}: {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
