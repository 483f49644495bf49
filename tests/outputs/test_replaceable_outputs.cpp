// Outputs that the system lets a run replace are replaced, by both
// programs: existing files from the lower layer of an overlay whose layers
// lie on two file systems (there a file and its folder report different
// devices), files and folders whose inode numbers need 64 bits, outputs
// whose attributes the run may not read, and outputs checked beside a check
// file whose close reports a failure. A second run over the first run's
// outputs replaces them too.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "PeakListWriter.h"
#include "RunProgram.h"
#include "SpectrumWriter.h"

namespace {

// A line fitted with a jackknife analysis and a plot instruction.
const std::string kivarInput =
    "FUNCTION Linear\nMETHOD ONE\nJACK1\nPLOT line\nSET s\nPAR a 0\nPAR b 1\n"
    "DATA 0 1 0.1\nDATA 1 3 0.1\nDATA 2 5.1 0.1\nDATA 3 6.9 0.1\n";

// The inputs of both programs: kivar's, and one 16 x 8 spectrum with two
// peaks, its peak list and peakint's input file.
std::map<std::string, std::string> inputs()
{
    Plane plane(16, 8);
    plane.at(5, 3) = 10, plane.at(4, 3) = 2, plane.at(10, 5) = -8;
    PipeFile header = pipeFileFor(plane, 1, 1);
    header.obsMHz[0] = 512, header.swHz[0] = 4096, header.originHz[0] = 1024;
    header.obsMHz[1] = 64, header.swHz[1] = 128, header.originHz[1] = 6400;
    return {{"j.in", kivarInput},
            {"a.ft2", nmrPipeBytes(header, plane)},
            {"peaks.xpk",
             peakListText({{"1", "{A}", 7.0, 1.0, 101.0, 0.5}, {"2", "B", 4.5, 1.0, 100.5, 0.5}})},
            {"peak.in",
             "FIELD 512.0 MHz\nBOXSIZE 1\nTOLERANCE 300, 20\nPEAKLIST peaks.xpk\nSPECTRUM a.ft2 0.01\n"}};
}

const std::string kFolder = "(folder)";

// Every name below dir by its relative path: the text of a regular file
// (a report's fit duration read as 0h0m0s), "(folder)" for a folder and
// "(other)" for anything else, so that nothing a run leaves goes unseen.
std::map<std::string, std::string> namesBelow(const std::string& dir)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        names[name] = entry.is_directory()      ? kFolder
                      : entry.is_regular_file() ? withoutDuration(readFile(entry.path().string()))
                                                : "(other)";
    }
    return names;
}

// The regular files among names, each an earlier file of that name.
std::map<std::string, std::string> earlierFiles(const std::map<std::string, std::string>& names)
{
    std::map<std::string, std::string> earlier;
    for (const auto& [name, text] : names)
        if (text != kFolder) earlier[name] = "earlier\n";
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
};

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
        {"from the lower layer of an overlay of two file systems", "off", ""},
        {"from the lower layer of an overlay, inode numbers beyond 32 bits", "on", ""},
        {"whose attributes the run may not read", nullptr, "fail_statx"},
        {"beside a check file whose close reports a failure", nullptr, "fail_close"},
    };
    const std::map<std::string, std::string> given = inputs();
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
                setup = preloaded(c.shim);
            }
            const char* passes[] = {"a first run", "a second run over the first run's outputs"};
            for (const char* pass : passes) {
                SCOPED_TRACE(pass);
                // The second run finds every output of the first as an earlier file.
                if (pass == passes[1]) writeFiles(written, earlier);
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
