#!/usr/bin/env python3
"""The plug-in bundle holds the plug-in and its resources only; programs that
link the engine live in the application bundle, which has the same resources.

    check_bundle_layout.py PATH/TO/Corvalle.plugin PATH/TO/CorvalleEditor.app PROGRAM...
"""
import filecmp
import os
import sys

plugin, app, programs = sys.argv[1], sys.argv[2], sys.argv[3:]
problems = []

plugin_binaries = sorted(os.listdir(os.path.join(plugin, "Contents", "Linux")))
if plugin_binaries != ["Corvalle.so"]:
    problems.append(f"{plugin}/Contents/Linux holds {plugin_binaries}, not Corvalle.so alone")

for program in programs:
    if not os.access(os.path.join(app, "Contents", "Linux", program), os.X_OK):
        problems.append(f"{program} is missing from {app}/Contents/Linux")

plugin_resources = os.path.join(plugin, "Contents", "Resources")
app_resources = os.path.join(app, "Contents", "Resources")
names = sorted(os.listdir(plugin_resources))
if not names:
    problems.append(f"{plugin_resources} is empty")
if sorted(os.listdir(app_resources)) != names:
    problems.append(f"{app_resources} holds {sorted(os.listdir(app_resources))}, the plug-in's {names}")
else:
    _, different, unreadable = filecmp.cmpfiles(plugin_resources, app_resources, names, shallow=False)
    if different or unreadable:
        problems.append(f"resources that differ between the bundles: {different + unreadable}")

if problems:
    sys.exit("\n".join(problems))
print("plug-in:", " ".join(plugin_binaries), "| application:", " ".join(programs), "| resources:", " ".join(names))
