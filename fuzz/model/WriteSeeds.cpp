// Writes the model fuzz target's seed images into a folder: orvendal_fuzz_model_seeds FOLDER
#include "testing/seeds/SeedImages.h"

#include <exception>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER\n";
        return 2;
    }
    // A folder that already exists is no error for create_directories. An exception ends the run
    // with 1 and leaves the seeds saved before it in place; a wrong argument count has already
    // ended it with 2.
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        for (const auto& seed : Orvendal::Hardening::SeedImages())
            seed.writer.Save(folder / (seed.name + ".dll"));
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
