// The model reference: docs/models.md holds what the standard registry and
// the notes give, and the generator refuses notes that do not fit.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DocExamples.h"
#include "FuncLib.h"
#include "ModelReference.h"

namespace {

// Returns its first parameter; it serves as the model function for the "model without notes" case.
double echo(const Data&, double* p, std::vector<double>&, const std::vector<bool>&)
{
    return p[0];
}

// The generator's refusal of lib, or "" when it writes the reference.
std::string refusal(const Funclib& lib)
{
    try {
        // The result is discarded; only whether the call throws matters.
        modelReference(lib, "kivar", "");
    } catch (const std::runtime_error& e) {
        // The exception text is returned unchanged for exact comparison.
        return e.what();
    }
    // An empty string means the reference was written without refusal.
    return "";
}

}  // namespace

TEST(ModelReference, StandardPartIsTheRegistrys)
{
    // A default-built Funclib, with no changes made to it.
    const Funclib lib;
    std::string expected;
    // ASSERT so a throw ends the test before comparing.
    ASSERT_NO_THROW(expected = modelReference(lib, "kivar", ""));
    const std::string written = generatedPart(sourceFile("docs/models.md"), "kivar");
    // Plain string equality; firstDifference makes the failure message point at where the texts
    // part.
    EXPECT_TRUE(written == expected)
        << "docs/models.md differs from the registry (cmake --build build/x86_64 --target "
           "model-reference writes it again): its part for kivar, "
        << firstDifference(expected, written);
}

TEST(ModelReference, NotesThatDoNotFitTheRegistryAreRefused)
{
    struct Case {
        const char* what;
        // A plain function pointer; the captureless lambdas below convert to it.
        void (*change)(Funclib&);
        const char* refusal;
    };
    const Case cases[] = {
        {"a model without notes",
         [](Funclib& lib) { lib.Define_Parm(lib.Define_Func(echo, "Mystery", "f(m)", "EXP", 1, 0, 0), "m", 0, 1, ""); },
         "model reference: Mystery: no notes for this model"},
        {"another number of x values",
         [](Funclib& lib) { lib.dimX[lib.Find("CPMG_Richards")] = 4; },
         "model reference: CPMG_Richards: notes for another number of x values"},
        {"another number of index digits",
         [](Funclib& lib) { lib.dimIndex[lib.Find("CLEANEX")] = 2; },
         "model reference: CLEANEX: notes for another number of index digits"},
        {"a parameter without notes",
         [](Funclib& lib) { lib.Define_Parm(lib.Find("Exp2"), "c", -1, 1, ""); },
         "model reference: Exp2: no notes for parameter c"},
        {"an example outside a narrower range",
         [](Funclib& lib) { lib.rules[lib.Find("CPMG_Richards")].upper[1] = 1000; },
         "model reference: CPMG_Richards: example value of kex outside its legal range"},
        {"an example the model refuses",
         [](Funclib& lib) { lib.funcs[lib.Find("Exp2")] = lib.funcs[lib.Find("CPMG_Meiboom")]; },
         "model reference: Exp2: the model refuses the example: 1/tcp is too short. Check the input file\n"},
    };
    for (const Case& c : cases) {
        // A fresh registry per case, so one case's change does not reach the next.
        Funclib lib;
        c.change(lib);
        EXPECT_EQ(refusal(lib), c.refusal) << c.what;
    }
}

TEST(ModelReference, EntriesEqualToTheSharedPartAreListedNotRepeated)
{
    const Funclib standard;
    // The shared part is passed as the third argument when building the other part.
    const std::string shared = modelReference(standard, "kivar", "");
    Funclib other;
    // The only change: CPMG_Meiboom's first upper bound.
    other.rules[other.Find("CPMG_Meiboom")].upper[0] = 10000;
    const std::string part = modelReference(other, "kivar-alt", shared);

    // Only the changed model has an entry of its own; every other one links
    // to the shared entry.
    EXPECT_NE(part.find("Models: [CPMG_Meiboom](#kivar-alt-CPMG_Meiboom)\n"), std::string::npos) << part;
    EXPECT_NE(part.find("<a id=\"kivar-alt-CPMG_Meiboom\"></a>\n### CPMG_Meiboom\n"), std::string::npos);
    EXPECT_NE(part.find("| kex | s⁻¹ | 0.1 to 10000 | 1 | kex_0 |"), std::string::npos);
    // An unchanged model gets no anchor of its own in the alternative part.
    EXPECT_EQ(part.find("<a id=\"kivar-alt-CPMG_Richards\">"), std::string::npos);
    EXPECT_NE(part.find("The same in `kivar-alt` as in `kivar`: [Constant](#kivar-Constant) · "),
              std::string::npos);
    EXPECT_NE(part.find(" · [CPMG_Richards](#kivar-CPMG_Richards) · "), std::string::npos);
    // The changed model is not listed among those shared with kivar.
    EXPECT_EQ(part.find("[CPMG_Meiboom](#kivar-CPMG_Meiboom)"), std::string::npos);
}

TEST(ModelReference, PartsOfTwoBuildsAreReplacedOneAtATime)
{
    const std::string standard = "<!-- BEGIN kivar models (old) -->\nold standard\n<!-- END kivar models -->\n";
    const std::string alternative =
        "<!-- BEGIN kivar-alt models (old) -->\nold alternative\n<!-- END kivar-alt models -->\n";
    // The alternative part comes first, so finding "kivar" must not stop at the "kivar-alt" block.
    const std::string document = "# title\n\n" + alternative + "\ntext\n\n" + standard + "\nend\n";

    // The name selects the standard block even though the alternative block comes first.
    EXPECT_EQ(generatedPart(document, "kivar"), standard);
    EXPECT_EQ(generatedPart(document, "kivar-alt"), alternative);
    const std::string fresh = "<!-- BEGIN kivar models (new) -->\nnew\n<!-- END kivar models -->\n";
    // Only the kivar block is replaced; the text around it and the alternative block stay as they
    // were.
    EXPECT_EQ(withGeneratedPart(document, "kivar", fresh), "# title\n\n" + alternative + "\ntext\n\n" + fresh + "\nend\n");
    // A document without the named part is refused with an exception.
    EXPECT_THROW(withGeneratedPart("# no parts\n", "kivar", fresh), std::runtime_error);
}
