/*
 * Turns the command line into Options, or throws UsageError with the reason. ParseArguments goes
 * through the arguments once, left to right, with an ArgumentCursor that also moves on when an
 * option's value is an argument of its own. Rules that depend on several options wait for Validate
 * after the loop, since options may come in any order. HelpText builds the usage text around the
 * given default thread count.
 */
#include "Options.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace Orvendal::Dump {
namespace {

// More threads than this only add contention: loading is bound by memory and disk long before.
constexpr unsigned kMaxJobs = 1024;

// Gives a count from 1 to kMaxJobs or throws. Zero is refused here because Options keeps 0 for
// "one per core", which is had by leaving the option out.
unsigned ParseJobs(std::string_view text)
{
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end must be checked too: "4x" yields 4 with end at the x. Empty text, a sign or a leading
    // space is an error at once, and a number too large for unsigned sets error as well.
    if (error != std::errc() || end != text.data() + text.size() || jobs == 0 || jobs > kMaxJobs)
        throw UsageError("--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs) + ", not '" +
                         std::string(text) + "'");
    return jobs;
}

// Reads the value of an option given as "--name VALUE", "--name=VALUE" or "-xVALUE".
class ArgumentCursor {
public:
    // Only the span is kept, and the views handed out point into the argument strings, so those
    // must outlive the cursor and its results.
    explicit ArgumentCursor(std::span<char* const> arguments) : m_Arguments(arguments) {}

    bool Done() const { return m_Next >= m_Arguments.size(); }
    // Does not check the range: call it only when Done() is false.
    std::string_view Take() { return m_Arguments[m_Next++]; }

    // Gives nothing, with the cursor unmoved, when the argument is not this option, so the caller
    // can go on to ask about another one. Only the form with a separate value takes a further
    // argument.
    std::optional<std::string_view> ValueOf(std::string_view argument, std::string_view longName,
                                            std::string_view shortName)
    {
        if (argument == longName || argument == shortName) {
            if (Done())
                throw UsageError(std::string(argument) + " needs a value");
            // The next argument is the value whatever it looks like: after "-r", even "--json" is
            // taken as the folder.
            return Take();
        }
        // The '=' must follow the name directly, so "--jobsize" does not pass for --jobs.
        // "--jobs=" gives an empty value, which is left to the caller to judge.
        if (argument.size() > longName.size() && argument.starts_with(longName) && argument[longName.size()] == '=')
            return argument.substr(longName.size() + 1);
        // Everything after the short name is the value: "-j4" gives "4", and "-j=4" gives "=4",
        // which ParseJobs refuses.
        if (argument.size() > shortName.size() && argument.starts_with(shortName))
            return argument.substr(shortName.size());
        return std::nullopt;
    }

private:
    std::span<char* const> m_Arguments;
    std::size_t m_Next = 0;
};

// Throws at the first rule broken. The folders come last, so the disk is only asked once the
// options agree with each other.
void Validate(const Options& options)
{
    if (options.paths.empty())
        throw UsageError("no PATH given");
    if (options.mode != Mode::Model && options.link)
        throw UsageError("--link is for the model's output; --schema and --xmlns follow references already");
    // "-r refs Controls.dll" fails here, while adding --link or --schema lets it pass.
    if (!options.references.empty() && !options.link && options.mode == Mode::Model)
        throw UsageError("--reference is used by --link, --schema and --xmlns; add one of them");
    for (const auto& folder : options.references) {
        // With an error code, a folder that cannot be examined counts as no folder and ends in a
        // UsageError, instead of a filesystem_error that callers of ParseArguments would not
        // expect.
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error))
            throw UsageError("--reference " + folder.string() + ": not a folder");
    }
}

} // namespace

Options ParseArguments(std::span<char* const> arguments)
{
    Options options;
    ArgumentCursor cursor(arguments);
    bool onlyPaths = false;
    while (!cursor.Done()) {
        const std::string_view argument = cursor.Take();
        // After "--" every argument is a path, so a file named "-x" can be given as "-- -x". A
        // lone "-" is a path as well.
        if (onlyPaths || argument == "-" || !argument.starts_with('-')) {
            options.paths.emplace_back(argument);
        } else if (argument == "--") {
            onlyPaths = true;
        } else if (argument == "--help" || argument == "-h") {
            // The loop goes on, so a wrong option after --help still throws.
            options.help = true;
        } else if (argument == "--json") {
            options.json = true;
        } else if (argument == "--link") {
            options.link = true;
        } else if (argument == "--schema" || argument == "--xmlns") {
            const Mode mode = argument == "--schema" ? Mode::Schema : Mode::Xmlns;
            // Naming the same mode twice is allowed; only the two different ones clash.
            if (options.mode != Mode::Model && options.mode != mode)
                throw UsageError("--schema and --xmlns cannot be combined");
            options.mode = mode;
        } else if (const auto jobs = cursor.ValueOf(argument, "--jobs", "-j")) {
            // When --jobs is repeated, the last one counts.
            options.jobs = ParseJobs(*jobs);
        } else if (const auto folder = cursor.ValueOf(argument, "--reference", "-r")) {
            // Reached by "--reference=" or by an empty argument after the option.
            if (folder->empty())
                throw UsageError("--reference needs a folder");
            options.references.emplace_back(*folder);
        } else {
            throw UsageError("unknown option '" + std::string(argument) + "'");
        }
    }
    // Help needs no PATH, so the rules for a real run are skipped.
    if (!options.help)
        Validate(options);
    return options;
}

std::string HelpText(unsigned defaultJobs)
{
    // The literals around the number join at compile time; std::to_string supplies the std::string
    // that makes + work between them.
    return "Usage: orvendal-dump [OPTIONS] PATH...\n"
           "       orvendal-dump --schema [--json] [--reference DIR]... PATH...\n"
           "       orvendal-dump --xmlns [--json] [--reference DIR]... PATH...\n"
           "\n"
           "Prints what XAML tools see in .NET assemblies and Windows Runtime metadata files: the\n"
           "assembly's name, its references and XML namespaces, and its public types with their base\n"
           "type, content property and properties (string, object or InlineCollection).\n"
           "\n"
           "A PATH is a file, or a folder searched with its subfolders for .dll, .exe and .winmd files,\n"
           "taken in sorted order; one of those names that is a link to nothing or not a regular file\n"
           "is reported like a file that could not be read.\n"
           "\n"
           "Options:\n"
           "  --json             One JSON object per file per line (JSON Lines) instead of the tree.\n"
           "                       orvendal-dump --json Controls.dll > controls.jsonl\n"
           "  --jobs N, -j N     Load N files at a time (default: one per core, here " +
           std::to_string(defaultJobs) +
           ").\n"
           "                     The output keeps the order of the input.\n"
           "                       orvendal-dump --jobs 4 /usr/lib/mono/4.5\n"
           "  --link             Follow base types into the assemblies they come from (NAME.dll or\n"
           "                     NAME.winmd, beside the file or in a --reference folder) and print each\n"
           "                     type's whole base chain and its effective content property: the first\n"
           "                     one found from the type up its chain, as a XAML processor uses it. A\n"
           "                     reference that is not found ends the chain with its name.\n"
           "                       orvendal-dump --link Controls.dll\n"
           "  --schema           Print the XAML schema of each file instead, the files being one\n"
           "                     workspace: each visible type's kind, whole base chain (and where it\n"
           "                     breaks), content property, collection kind with item and key types,\n"
           "                     markup-extension and converter facts, enum values, constructors, and\n"
           "                     its properties, events, attached properties and attached events with\n"
           "                     their types. References are looked for beside the file that names\n"
           "                     them, then in the --reference folders.\n"
           "                       orvendal-dump --schema -r /usr/lib/mono/4.5 Controls.dll\n"
           "  --xmlns            Print the workspace's table of XML namespaces instead: for each one,\n"
           "                     its prefixes, the namespaces compatible with it, the CLR namespaces it\n"
           "                     maps to and the types they hold, sorted by XML namespace.\n"
           "                       orvendal-dump --xmlns --json Controls.dll Primitives.dll\n"
           "  --reference DIR, -r DIR\n"
           "                     With --link, --schema or --xmlns, look for referenced assemblies in DIR\n"
           "                     too; repeatable, searched in the order given.\n"
           "                       orvendal-dump --link -r ./refs -r /opt/sdk/winmd Controls.dll\n"
           "  --help, -h         Show this help.\n"
           "\n"
           "Exit status: 0 when every file was read; 1 when a file could not be read (it is reported\n"
           "with its HRESULT, and the other files are still printed), a type's base could not be read\n"
           "(the file is printed, that type marked with the error) or, with --schema, a fact of a\n"
           "type could not be read (the type lists its errors); 2 for a usage error.\n";
}

} // namespace Orvendal::Dump
