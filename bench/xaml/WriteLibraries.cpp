// Writes COUNT control libraries of TYPES types each into FOLDER, for timing orvendal-dump on many files:
//   orvendal_bench_xaml_libraries FOLDER COUNT TYPES
#include "bench/xaml/ControlLibrary.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: orvendal_bench_xaml_libraries FOLDER COUNT TYPES\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = std::atoi(argv[2]);
    const int types = std::atoi(argv[3]);
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string name = "Library" + std::to_string(i);
        Orvendal::Bench::WriteControlLibrary(folder / (name + ".dll"), name, types);
    }
    return 0;
}
