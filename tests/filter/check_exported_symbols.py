#!/usr/bin/env python3
"""Corvalle.so exports exactly its eight functions and the filter entry
PluginMain, nothing of the libraries inside it.

    check_exported_symbols.py PATH/TO/Corvalle.so
"""
import subprocess
import sys

EXPECTED = {"createInstance", "processImageFromFile", "processImageFromArray", "showPluginWithImage", "PluginMain",
            "getSettingsInJson", "setSettingsFromJson", "getPluginVersion", "clearInstance"}

listing = subprocess.run(["nm", "-D", "--defined-only", sys.argv[1]], check=True, capture_output=True,
                         text=True).stdout
exported = {line.split()[-1].split("@")[0] for line in listing.splitlines() if line.strip()}
missing = EXPECTED - exported
extra = exported - EXPECTED
if missing or extra:
    sys.exit(f"missing: {sorted(missing)}\nnot to be exported: {sorted(extra)}")
print("exported:", " ".join(sorted(exported)))
