// Every kivar example of the README and of the standard part of
// docs/models.md runs through the real program, so that none drifts from
// what the program accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "DocExamples.h"

namespace {

const char* const kStandardChapter = "Standard configuration: `kivar`";

// README examples that show a few DATA lines of one model only: the models
// they belong to, in the order of the examples in their chapter.
const std::map<std::string, std::vector<std::string>> kFragmentModels{
    {"Relaxation-dispersion models: conventions to get right", {"CPMG_Richards"}},
    {"MQ-CPMG models", {"MQCPMG_Matrix2_p"}},
    {"R1rho off-resonance and CLEANEX models", {"CLEANEX"}},
    {"Titration and UV binding models: conventions to get right", {"TITR_Bind2"}},
    {"ZZ exchange and kinetic models: the x columns", {"ZZ_Bind2c", "Model10"}},
};

// The standard entry example of a model.
CodeBlock entryExample(const std::string& model)
{
    for (const CodeBlock& b : codeBlocks(sourceFile("docs/models.md")))
        if (b.chapter == kStandardChapter && modelOf(b) == model) return b;
    return {};
}

// A fragment after the FUNCTION, SET and parameter lines of its model's
// entry example, with the parameters fixed.
std::string completed(const CodeBlock& fragment, const std::string& model)
{
    CodeBlock head = entryExample(model);
    head.lines.erase(std::remove_if(head.lines.begin(), head.lines.end(),
                                    [](const std::string& line) { return keywordOf(line) == "DATA"; }),
                     head.lines.end());
    return withParametersFixed(head) + fragment.text();
}

}  // namespace

TEST(DocExamples, EveryStandardEntryExampleRuns)
{
    int examples = 0;
    for (const CodeBlock& b : codeBlocks(sourceFile("docs/models.md"))) {
        if (b.chapter != kStandardChapter) continue;
        ASSERT_TRUE(isKivarInput(b) && isCompleteInput(b)) << "docs/models.md line " << b.line;
        expectEntryExampleRuns(KIVAR_BIN, b);
        ++examples;
    }
    EXPECT_GT(examples, 0);
}

TEST(DocExamples, EveryReadmeInputRuns)
{
    std::map<std::string, size_t> fragmentsSeen;
    const std::vector<CodeBlock> blocks = codeBlocks(sourceFile("README.md"));
    for (size_t k = 0; k < blocks.size(); ++k) {
        const CodeBlock& b = blocks[k];
        if (!isKivarInput(b) || b.chapter.find("`kivar-alt`") != std::string::npos) continue;
        const std::string where = "README.md line " + std::to_string(b.line);
        if (isCompleteInput(b)) {
            // An input whose messages the README shows must give exactly those.
            const ShownRun shown = shownRun(blocks, k);
            const ExampleRun run = runKivarExample(KIVAR_BIN, b.text(), where);
            EXPECT_EQ(run.result.status, shown.status) << where << "\n" << run.result.err;
            EXPECT_EQ(run.result.err, shown.err) << where;
            EXPECT_EQ(run.result.out, "") << where;
            if (shown.status == 0) {
                EXPECT_TRUE(std::isfinite(globalChi2(run.report))) << where << "\n" << run.report;
            }
            continue;
        }
        const auto models = kFragmentModels.find(b.chapter);
        const size_t seen = fragmentsSeen[b.chapter]++;
        ASSERT_TRUE(models != kFragmentModels.end() && seen < models->second.size())
            << where << ": an example without FUNCTION and SET lines whose model the test does not know";
        const std::string& model = models->second[seen];
        ASSERT_FALSE(entryExample(model).lines.empty()) << model;
        const ExampleRun run = runKivarExample(KIVAR_BIN, completed(b, model), where);
        EXPECT_EQ(run.result.status, 0) << where << "\n" << run.result.err;
        EXPECT_EQ(run.result.err, kAllFixedWarning) << where;
        EXPECT_EQ(run.result.out, "") << where;
        EXPECT_TRUE(std::isfinite(globalChi2(run.report))) << where << "\n" << run.report;
    }
    for (const auto& [chapter, models] : kFragmentModels)
        EXPECT_EQ(fragmentsSeen[chapter], models.size()) << "README chapter '" << chapter << "'";
}
