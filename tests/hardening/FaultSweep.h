#pragma once

#include "Orvendal/metadata/Types.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace Orvendal::Hardening {

// The failure injected into call k: E_FAIL and CLDB_E_FILE_CORRUPT in turn.
HRESULT InjectedFailure(std::size_t callNumber);

struct SweepFigures {
    std::size_t calls = 0;    // the metadata calls of the run without a fault
    std::size_t tried = 0;    // faults injected
    std::size_t survived = 0; // of those, the ones that surfaced as they should and left nothing behind
    std::vector<std::string> failures; // the first few faults not survived, described
};

// Calls 1 to total, or every stride-th of them and the last.
std::vector<std::size_t> CallsToFail(std::size_t total, std::size_t stride = 1);

// Opens the file through the fault-injecting wrappers and counts the metadata calls of a whole scope load,
// from the dispenser's two OpenScope calls to the last property of the last type; for a file the model
// refuses, up to the call that refuses it.
std::size_t CountLoadCalls(const std::filesystem::path& file);

// Fails each of callsToFail in turn, each in a fresh load. A fault is survived when OpenScope throws exactly
// the injected HRESULT, no metadata call follows the failed one, and every reference, wrapper and
// enumeration handle is gone again.
SweepFigures SweepLoad(const std::filesystem::path& file, const std::vector<std::size_t>& callsToFail);

// Loads the file, then fails in turn every stride-th call of the reads that go back to metadata after the
// load (each property's IsInlineCollection, each type's Parent and ExternalParent), each in a fresh scope.
// A fault is survived when the read that made the call answers with it (IsInlineCollection and
// ExternalParent throw the injected HRESULT, Parent finds no parent), every other read answers as it does
// without the fault, and disposing the scope leaves no reference, wrapper or handle.
SweepFigures SweepOnDemandReads(const std::filesystem::path& file, std::size_t stride = 1);

// Under LeakSanitizer, whether memory has leaked so far (the report goes to standard error); false where
// the build has no leak checker.
bool LeaksFound();

} // namespace Orvendal::Hardening
