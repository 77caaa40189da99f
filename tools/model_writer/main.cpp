// model-writer: writes a model file from a JSON recipe or a named preset.
//
//   model-writer --preset NAME -o FILE
//   model-writer RECIPE.json -o FILE
//   model-writer --list
#include "tools/model_writer/recipe.h"

#include <fstream>
#include <iostream>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: model-writer (--preset NAME | RECIPE.json) -o FILE\n       model-writer --list\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string preset, recipePath, output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list") {
            for (const model_writer::Preset& p : model_writer::presets())
                std::cout << p.name << "\t" << p.description << "\n";
            return 0;
        }
        if ((arg == "--preset" || arg == "-o") && i + 1 < argc)
            (arg == "-o" ? output : preset) = argv[++i];
        else if (!arg.empty() && arg[0] != '-' && recipePath.empty())
            recipePath = arg;
        else
            return usage();
    }
    if (output.empty() || preset.empty() == recipePath.empty())
        return usage();

    try {
        model_writer::ModelWriter writer;
        if (!preset.empty()) {
            const model_writer::Preset* found = model_writer::findPreset(preset);
            if (!found) {
                std::cerr << "model-writer: no preset named " << preset << "\n";
                return 1;
            }
            writer = found->build();
        } else {
            std::ifstream in(recipePath);
            if (!in) {
                std::cerr << "model-writer: cannot read " << recipePath << "\n";
                return 1;
            }
            writer = model_writer::writerFromRecipe(nlohmann::json::parse(in));
        }
        if (!writer.save(output)) {
            std::cerr << "model-writer: cannot write " << output << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "model-writer: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
