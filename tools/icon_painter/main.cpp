// icon-painter: draws the bundle's icons and images into PNG files.
//
//   icon-painter --out FOLDER [--font TTF] NAME...
//
// Writes FOLDER/NAME.png for each NAME: an icon of tools/icon_painter/icons,
// or "header", the feedback banner, whose text is set in the TTF font.
// Exits with 1 on an unknown name, a missing font or a file not written.
#include "tools/icon_painter/banner.h"
#include "tools/icon_painter/icons.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int usage()
{
    std::cerr << "usage: icon-painter --out FOLDER [--font TTF] NAME...\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::string fontPath;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--out" || argument == "--font") && i + 1 < argc)
            (argument == "--out" ? folder : fontPath) = argv[++i];
        else if (!argument.empty() && argument[0] != '-')
            names.push_back(argument);
        else
            return usage();
    }
    if (folder.empty() || names.empty())
        return usage();

    for (const std::string& name : names) {
        std::optional<icon_painter::Canvas> image;
        if (name == "header") {
            image = icon_painter::PaintBanner(fontPath.empty() ? std::vector<unsigned char>() : readFile(fontPath));
            if (!image) {
                std::cerr << "icon-painter: the banner needs a TrueType font (--font)\n";
                return 1;
            }
        } else {
            image = icon_painter::PaintIcon(name);
            if (!image) {
                std::cerr << "icon-painter: no drawing named \"" << name << "\"\n";
                return 1;
            }
        }
        const std::string path = folder + "/" + name + ".png";
        if (!image->writePng(path)) {
            std::cerr << "icon-painter: cannot write " << path << "\n";
            return 1;
        }
    }
    return 0;
}
