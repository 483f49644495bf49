// Outputs that the system lets a run replace are replaced, by both
// programs: existing files from the lower layer of an overlay whose layers
// lie on two file systems (there a file and its folder report different
// devices), files and folders whose inode numbers need 64 bits, outputs
// whose attributes the run may not read, outputs checked beside a check
// file whose close reports a failure, and outputs and folders dated after
// 2038 (beyond a 32-bit time). A second run over the first run's outputs
// replaces them too.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "OutputFixtures.h"
#include "RunProgram.h"

namespace {

// The regular files among names, each an earlier file of that name.
std::map<std::string, std::string> earlierFiles(const std::map<std::string, std::string>& names)
{
    std::map<std::string, std::string> earlier;
    for (const auto& [name, text] : names)
        if (text != FOLDER) earlier[name] = "earlier\n";
    return earlier;
}

struct Row {
    const char* what;
    std::string program;
    std::vector<std::string> args;
};

struct Condition {
    const char* what;
    const char* xino;  // outputs from the lower layer of an overlay with this
                       // xino option; nullptr for a plain folder
    std::string shim;  // preloaded into the runs, "" for none
    bool dated;        // every name in the folder, and the folder, dated 2040
};

// 2040-01-01 00:00:00 UTC.
const std::time_t YEAR_2040 = 2208988800;

}  // namespace

TEST(ReplaceableOutputs, BothProgramsReplaceWhatTheSystemLetsThemReplace)
{
    const Row rows[] = {
        {"kivar's report, jackknife files and plot file", KIVAR_BIN,
         {"-i", "j.in", "-o", "out", "-xmgr"}},
        {"kivar's -vv directories and their reports", KIVAR_BIN, {"-i", "j.in", "-o", "out", "-vv"}},
        {"peakint's table", PEAKINT_BIN, {"-i", "peak.in", "-o", "pout"}},
    };
    const Condition conditions[] = {
        {"from the lower layer of an overlay of two file systems", "off", "", false},
        {"from the lower layer of an overlay, inode numbers beyond 32 bits", "on", "", false},
        {"whose attributes the run may not read", nullptr, "fail_statx", false},
        {"beside a check file whose close reports a failure", nullptr, "fail_close", false},
        {"dated 2040 with the folders that hold them", nullptr, "", true},
    };
    const std::map<std::string, std::string> given = programInputs();
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // What the run writes in a plain folder.
        const std::string plain = freshDir("plain_" + std::to_string(n++));
        writeFiles(plain, given);
        const RunResult expected = runProgram(row.program, row.args, plain);
        ASSERT_EQ(0, expected.status) << expected.err;
        const std::map<std::string, std::string> all = namesBelow(plain);
        std::map<std::string, std::string> outputs = all;
        for (const auto& input : given) outputs.erase(input.first);
        const std::map<std::string, std::string> earlier = earlierFiles(outputs);

        for (const Condition& c : conditions) {
            SCOPED_TRACE(c.what);
            const std::string dir = freshDir("run_" + std::to_string(n++));
            ChildSetup setup;
            std::string written = dir;
            if (c.xino) {
                std::map<std::string, std::string> lower = given;
                lower.insert(earlier.begin(), earlier.end());
                setup = overlaid(lower, c.xino);
                written = dir + "/upper";
            } else {
                writeFiles(dir, given);
                if (!c.shim.empty()) setup = preloaded(c.shim);
            }
            const char* passes[] = {"a first run", "a second run over the first run's outputs"};
            for (const char* pass : passes) {
                SCOPED_TRACE(pass);
                // The second run finds every output of the first as an earlier file.
                if (pass == passes[1]) writeFiles(written, earlier);
                if (c.dated) dateAll(dir, YEAR_2040);
                const RunResult run = runProgram(row.program, row.args, dir, setup);
                if (run.status == SETUP_FAILED) {
                    std::cout << "no such overlay here: " << row.what << " " << c.what << " not run\n";
                    break;
                }
                EXPECT_EQ(0, run.status);
                EXPECT_EQ(expected.out, run.out);
                EXPECT_EQ(expected.err, run.err);
                EXPECT_EQ(c.xino ? outputs : all, namesBelow(written))
                    << "every output written, nothing else left";
            }
        }
    }
}

TEST(ReplaceableOutputs, AFolderGivenAsInputFileCannotBeOpenedWhateverItsInodeNumber)
{
    const std::vector<std::string> args = {"-i", "in", "-o", "out"};
    const std::map<std::string, std::string> folder = {{"in/x", ""}};
    const std::string plain = freshDir("plain");
    writeFiles(plain, folder);
    const RunResult expected = runProgram(KIVAR_BIN, args, plain);
    EXPECT_EQ(1, expected.status);
    EXPECT_EQ("ERROR: Unable to open 'in'\n", expected.err);
    EXPECT_EQ("", expected.out);

    const std::string dir = freshDir("overlay");
    const RunResult run = runProgram(KIVAR_BIN, args, dir, overlaid(folder, "on"));
    if (run.status == SETUP_FAILED) {
        std::cout << "no such overlay here: a folder numbered beyond 32 bits as input file not run\n";
        return;
    }
    EXPECT_EQ(expected.status, run.status);
    EXPECT_EQ(expected.out, run.out);
    EXPECT_EQ(expected.err, run.err);
}
