// Every file and directory a run writes, checked against the input file and
// against each other before anything is written: an output opened for
// writing empties whatever file it names.
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "Fatal.h"
#include "Fit.h"

namespace {

// What a path names: an existing file by device and inode (so that links and
// other spellings of the name are seen), one not yet made by its full name
// with the existing directories resolved.
struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
};

Identity identify(const std::string& path)
{
    Identity id;
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        id.exists = true;
        id.device = info.st_dev;
        id.inode = info.st_ino;
        return id;
    }
    std::error_code failed;
    const std::filesystem::path full = std::filesystem::absolute(path, failed);
    std::filesystem::path resolved = std::filesystem::weakly_canonical(full, failed);
    if (failed) resolved = full.lexically_normal();
    id.name = resolved.string();
    return id;
}

bool same(const Identity& a, const Identity& b)
{
    if (a.exists != b.exists) return false;
    if (a.exists) return a.device == b.device && a.inode == b.inode;
    return a.name == b.name;
}

}  // namespace

void Fit::check_outputs(const std::string& inputFile) const
{
    std::vector<std::string> outputs = {outputFile};
    if (verbose == 2)
        for (size_t i = 0; i < method.size(); ++i) {
            const std::string dir = step_dir(static_cast<int>(i), Method::typeName(method.Type(i)));
            outputs.push_back(dir);
            outputs.push_back(step_report(dir));
            if (xmgr.isXmgr())
                for (size_t s = 0; s < pardef.SETsize(); ++s)
                    outputs.push_back(dir + "/" + plot_name(pardef.TITLE(s)));
        }
    if (xmgr.isXmgr())
        for (size_t s = 0; s < pardef.SETsize(); ++s) outputs.push_back(plot_name(pardef.TITLE(s)));
    const int jackType = calc.getJackType();
    if (jackType == 1 || jackType == 2)
        for (const char* end : {"-jack", "-jack.sum", "-jack-final.out"})
            outputs.push_back(outputFile + end);
    const int monteType = calc.getMonteType();
    if (monteType == 1 || monteType == 2)
        for (const char* end : {"-monte", "-monte.sum", "-monte-final.out"})
            outputs.push_back(outputFile + end);

    const Identity input = identify(inputFile);
    std::vector<Identity> seen;
    for (size_t k = 0; k < outputs.size(); ++k) {
        const Identity id = identify(outputs[k]);
        if (same(id, input))
            fatal("ERROR: Output file '" + outputs[k] + "' would overwrite the input '" +
                  inputFile + "'\n");
        for (size_t j = 0; j < k; ++j)
            if (same(id, seen[j]))
                fatal("ERROR: Output files '" + outputs[j] + "' and '" + outputs[k] +
                      "' are the same file\n");
        seen.push_back(id);
    }
}
