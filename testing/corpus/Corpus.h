#pragma once

// Where the tests of real files find them: ORVENDAL_CORPUS_DIR, which each such test target defines.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace Orvendal::Testing {

// Why a test of real files skips, for its skip message: the folder or the file that is missing (without a
// name, the files the test reads), and how to give the folder.
inline std::string CorpusMissing(std::string_view file = {})
{
    const std::filesystem::path folder = ORVENDAL_CORPUS_DIR;
    std::error_code error;
    std::string what;
    if (!std::filesystem::is_directory(folder, error))
        what = "the corpus folder " + folder.string() + " is missing";
    else if (file.empty())
        what = "the corpus folder " + folder.string() + " lacks the files this test reads";
    else
        what = "corpus file " + std::string(file) + " not found in " + folder.string();
    return what + "; give a folder of real files with cmake -DORVENDAL_CORPUS_DIR=FOLDER "
                  "(or ORVENDAL_CORPUS_DIR=FOLDER scripts/test)";
}

} // namespace Orvendal::Testing
