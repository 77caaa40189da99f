/*
 * Turns the command-line arguments into HostOptions in one left-to-right pass, checking each value
 * as it is read and stopping at the first problem with a message in ParsedHostOptions::error.
 * Switches set flags on the document, setup or run options, and valued options take the next
 * argument. The first bare argument is the image and a second is refused. The usage text and flow
 * names live here too.
 */
#include "tools/filter_host/host_options.h"

#include "tools/filter_host/host_descriptors.h"

#include <cstdio>
#include <sstream>

namespace filter_host {
namespace {

// The whole text must be the number: "12" parses, "12 " and "12x" do not.
bool parseInt(const std::string& text, int& value)
{
    std::istringstream in(text);
    return (in >> value) && in.eof();
}

// The list replaces any earlier one, so a second --flow wins. Each item must be one of the three
// names; an empty list or an empty middle item ("repeat,,play") fails, while a trailing comma is
// dropped.
bool parseFlows(const std::string& text, std::vector<Flow>& flows)
{
    flows.clear();
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item == "interactive")
            flows.push_back(Flow::interactive);
        else if (item == "repeat")
            flows.push_back(Flow::repeat);
        else if (item == "play")
            flows.push_back(Flow::play);
        else
            return false;
    }
    return !flows.empty();
}

// Four integers split by single characters that must be commas, with whitespace skipped by the
// stream: "0,0,100,200" gives {0, 0, 100, 200} in the order given, while "0,0,100" and
// "0;0;100;200" fail.
bool parseBounds(const std::string& text, Rect32& bounds)
{
    int32_t v[4];
    char comma[3];
    std::istringstream in(text);
    if (!(in >> v[0] >> comma[0] >> v[1] >> comma[1] >> v[2] >> comma[2] >> v[3]) || !in.eof())
        return false;
    if (comma[0] != ',' || comma[1] != ',' || comma[2] != ',')
        return false;
    bounds = {v[0], v[1], v[2], v[3]};
    return true;
}

// Returned as is by hostUsage; the raw string keeps its line breaks and alignment.
const char* const usage =
    R"(usage: corvalle-filter-host [options] IMAGE

A test host for the Corvalle filter plug-in: loads Corvalle.so, makes a
document of one layer from IMAGE, runs the plug-in's filter entry over it as
a photo editor would and prints each selector's result code.

Runs:
  --flow LIST             interactive, repeat or play, comma-separated, in
                          order on the same document (default: repeat).
                          interactive: parameters, prepare, start with the
                          dialog, finish; repeat: prepare, start, finish with
                          the last settings; play: prepare, start with the
                          recorded descriptor, finish. Each finish records the
                          descriptor the next play hands in.
  --dialog                plays ask for the dialog
  --descriptor KEYS       the recorded descriptor before the first run, e.g.
                          IsMB=1,IsHB=0,SenF=150,SSdF=50
  -o, --output FILE       write the document after the runs (its depth where
                          the format allows: 16-bit PNG or TIFF, 32-bit TIFF)
  -p, --plugin FILE       the Corvalle.so to load (default: the bundle beside
                          this program, Corvalle.plugin/Contents/Linux/)

Document:
  --depth 8|16|32         bits per sample (16-bit samples run 0..32768)
  --mode rgb|grey|cmyk    image mode (grey and CMYK are refused by the filter)
  --transparency          the image's alpha as the layer's transparency
  --layer-mask            give the layer a mask
  --selection FILE        a grey image of the same size as the selection
  --selection-pattern P   left-half, checks or 127-128
  --icc FILE              the document's ICC profile, byte for byte, in place
                          of the image's own (the filter hands it to the
                          editor when it shows the dialog; invalid bytes are
                          refused there)

Host:
  --path P                channelports (the target channels are described)
                          or advance-state (they are not)
  --signature CODE        the host's four-character signature (default CVth;
                          AffP and PffA need no ChannelPorts suite)
  --keep-going            go on with a run after an error

Faults:
  --missing-suite S       channelports, buffer, basic or descriptors
  --fail-read CHANNEL     reads of the channel fail: 0, 1, 2 (colour planes),
  --fail-write CHANNEL    transparency, layer-mask or selection
  --null-handle           new handles are refused
  --null-buffer           the Buffer suite gives no memory
  --null-advance-data     advance state hands out null data
  --short-rows            advance state rows one byte short
  --fail-advance-state    advance state answers an error
  --abort-after N         abort once N progress reports were made
  --bounds T,L,B,R        report these bounds for the document and channels

  -h, --help              this text

Exit status: 0 when every run ended with 0, 1 when any did not, 2 for a
wrong command line or a plug-in or image that cannot be loaded.
)";

} // namespace

// Any value other than interactive or play is named repeat.
const char* flowName(Flow flow)
{
    switch (flow) {
    case Flow::interactive:
        return "interactive";
    case Flow::play:
        return "play";
    default:
        return "repeat";
    }
}

std::string hostUsage()
{
    return usage;
}

ParsedHostOptions parseHostOptions(const std::vector<std::string>& arguments)
{
    ParsedHostOptions parsed;
    HostOptions& o = parsed.options;
    // Records the message and returns the options as far as they were set before the error.
    auto fail = [&](const std::string& message) {
        parsed.error = message;
        return parsed;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Takes the next argument as the value and steps past it; an option given last has no
        // value and fails.
        auto value = [&](std::string& into) {
            if (i + 1 >= arguments.size())
                return false;
            into = arguments[++i];
            return true;
        };
        // Scratch for values that are checked before they are stored.
        std::string v;
        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--dialog") {
            o.dialog = true;
        } else if (arg == "--transparency") {
            o.document.transparency = true;
        } else if (arg == "--layer-mask") {
            o.document.layerMask = true;
        } else if (arg == "--keep-going") {
            o.setup.continueAfterError = true;
        } else if (arg == "--null-handle") {
            o.setup.nullHandles = true;
        } else if (arg == "--null-buffer") {
            o.setup.nullBuffersFrom = 0;
        } else if (arg == "--null-advance-data") {
            o.setup.nullAdvanceData = true;
        } else if (arg == "--short-rows") {
            o.setup.shortRowBytes = true;
        } else if (arg == "--fail-advance-state") {
            o.setup.failAdvanceState = true;
        } else if (arg == "-o" || arg == "--output") {
            // The next argument is taken even if it starts with '-'.
            if (!value(o.output))
                return fail(arg + " needs a file");
        } else if (arg == "-p" || arg == "--plugin") {
            if (!value(o.plugin))
                return fail(arg + " needs a file");
        } else if (arg == "--flow") {
            if (!value(v) || !parseFlows(v, o.flows))
                return fail("--flow takes interactive, repeat or play, comma-separated");
        } else if (arg == "--descriptor") {
            // The text is kept as typed and parsed only to check it, so a descriptor that does not
            // parse is refused here.
            if (!value(o.descriptor) || !parseDescriptor(o.descriptor))
                return fail("--descriptor takes KEY=VALUE,... (IsMB=1,IsHB=0,SenF=150,SSdF=50)");
        } else if (arg == "--depth") {
            // Only 8, 16 or 32 pass; "16.0" already fails in parseInt.
            if (!value(v) || !parseInt(v, o.document.depth) ||
                (o.document.depth != 8 && o.document.depth != 16 && o.document.depth != 32))
                return fail("--depth takes 8, 16 or 32");
        } else if (arg == "--mode") {
            if (!value(v) || (v != "rgb" && v != "grey" && v != "cmyk"))
                return fail("--mode takes rgb, grey or cmyk");
            o.document.mode = v == "rgb" ? ColourMode::rgb : v == "grey" ? ColourMode::grey : ColourMode::cmyk;
        } else if (arg == "--selection") {
            if (!value(o.document.selectionFile))
                return fail("--selection needs a file");
        } else if (arg == "--icc") {
            if (!value(o.document.iccProfileFile))
                return fail("--icc needs a file");
        } else if (arg == "--selection-pattern") {
            // The name is checked by asking selectionPattern for a 1-by-1 pattern and is kept only
            // when that gives a result.
            if (!value(v) || !selectionPattern(v, 1, 1))
                return fail("--selection-pattern takes left-half, checks or 127-128");
            o.document.selectionPattern = v;
        } else if (arg == "--path") {
            if (!value(v) || (v != "channelports" && v != "advance-state"))
                return fail("--path takes channelports or advance-state");
            o.setup.path = v == "channelports" ? PixelPath::channelPorts : PixelPath::advanceState;
        } else if (arg == "--signature") {
            // Exactly four characters, so fourCharCodeOf never pads: "CVth" passes, "CVt" fails.
            if (!value(v) || v.size() != 4)
                return fail("--signature takes four characters");
            o.setup.signature = fourCharCodeOf(v);
        } else if (arg == "--missing-suite") {
            if (!value(v))
                return fail("--missing-suite needs a suite");
            // Each name sets its own flag, so the option may be repeated to remove several suites.
            if (v == "channelports")
                o.setup.noChannelPortsSuite = true;
            else if (v == "buffer")
                o.setup.noBufferSuite = true;
            else if (v == "basic")
                o.setup.noBasicSuite = true;
            else if (v == "descriptors")
                o.setup.noDescriptorProcs = true;
            else
                return fail("--missing-suite takes channelports, buffer, basic or descriptors");
        } else if (arg == "--fail-read" || arg == "--fail-write") {
            // Any non-empty name is accepted; it is not checked against the channel names.
            if (!value(v) || v.empty())
                return fail(arg + " needs a channel");
            (arg == "--fail-read" ? o.setup.failReads : o.setup.failWrites).insert(v);
        } else if (arg == "--abort-after") {
            // Zero is allowed; negative counts and non-numbers fail.
            if (!value(v) || !parseInt(v, o.setup.abortAfterProgress) || o.setup.abortAfterProgress < 0)
                return fail("--abort-after takes a count of progress reports");
        } else if (arg == "--bounds") {
            Rect32 bounds;
            if (!value(v) || !parseBounds(v, bounds))
                return fail("--bounds takes TOP,LEFT,BOTTOM,RIGHT");
            o.bounds = bounds;
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option " + arg);
        } else if (o.image.empty()) {
            o.image = arg;
        } else {
            return fail("one image only");
        }
    }
    // With --help no image is needed; errors in other arguments are still reported, since parsing
    // goes on past --help.
    if (!o.help && o.image.empty())
        return fail("no image given");
    return parsed;
}

} // namespace filter_host
