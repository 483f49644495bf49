/*
 * Builds the markdown reference of one program's models and splices it into a document between
 * BEGIN and END comment markers. modelReference walks every registration in a Funclib and renders
 * an entry for each from the registry and its ModelNote: a column table, a parameter table, noise
 * text and an example FUNCTION/SET/PAR/DATA block whose y values come from evaluating the model
 * itself. Any mismatch between notes and registry, or an example the model rejects, throws
 * runtime_error through refuse and stops the whole reference. An entry whose text equals one in
 * another program's shared part is listed only as a link to it. generatedPart and
 * withGeneratedPart find and replace an existing part, so the markers they search for must match
 * what beginMarker and endMarker write.
 */
#include "ModelReference.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "Fatal.h"
#include "FuncLib.h"
#include "ModelNotes.h"

namespace {

std::string beginMarker(const std::string& program)
{
    // There is no closing "-->" here, because modelReference appends a note and then closes the
    // comment; generatedPart searches for this prefix followed by a space.
    return "<!-- BEGIN " + program + " models";
}

std::string endMarker(const std::string& program)
{
    return "<!-- END " + program + " models -->";
}

std::string anchorLine(const std::string& program, const std::string& model)
{
    return "<a id=\"" + program + "-" + model + "\"></a>";
}

[[noreturn]] void refuse(const std::string& model, const std::string& why)
{
    // The model's name goes into the message, so the failing registration can be found from the
    // error alone.
    throw std::runtime_error("model reference: " + model + ": " + why);
}

// A bound or range end as written in the tables: %g without the exponent's
// plus sign and leading zeros (1e+09 -> 1e9, 1e-05 -> 1e-5).
std::string number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    std::string s = buf;
    const size_t e = s.find('e');
    if (e == std::string::npos) return s;
    std::string exponent = s.substr(e + 1);
    // %g always writes a sign after 'e'. Trace for 1e-05: the exponent is "-05", dropping the sign
    // gives "05", stripping zeros gives "5", and the result is "1e-5".
    const bool negative = exponent[0] == '-';
    exponent.erase(0, 1);
    exponent.erase(0, exponent.find_first_not_of('0'));
    return s.substr(0, e + 1) + (negative ? "-" : "") + exponent;
}

std::string formatted(const char* format, double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// v rounded to two significant digits.
double twoDigits(double v)
{
    // This needs v > 0; dataLine only passes |y| for a nonzero y. Example: for 0.0347,
    // floor(log10) is -2 and unit is 0.001, so 34.7 rounds to 35 and the result is 0.035.
    const double unit = std::pow(10.0, std::floor(std::log10(v)) - 1.0);
    return std::round(v / unit) * unit;
}

const ModelNote& notesOf(const Funclib& lib, size_t i)
{
    // The first match wins, and a note with an empty equation matches every registration of its
    // name, so an equation-specific note must be listed before a generic note with the same name.
    for (const ModelNote& note : modelNotes())
        if (note.name == lib.names[i] && (note.equation.empty() || note.equation == lib.eqns[i]))
            return note;
    // refuse throws, so control never falls off the end of this non-void function.
    refuse(lib.names[i], "no notes for this model");
}

// The example value of every base parameter, in registration order.
std::vector<std::string> exampleValues(const Rules& rules, const ModelNote& note)
{
    std::vector<std::string> values;
    // Values follow the registry order, not the notes' order, so PAR line k and p[k] in valueAt
    // both belong to parameter k.
    for (size_t k = 0; k < rules.basePAR_size(); ++k) {
        const ParameterNote* found = nullptr;
        for (const ParameterNote& p : note.parameters)
            if (p.name == rules.Get_Name(k)) found = &p;
        if (!found) refuse(note.name, "no notes for parameter " + rules.Get_Name(k));
        // The text is parsed only for the range check; the text as written is what gets stored and
        // printed. The negated test also rejects NaN.
        const double v = std::strtod(found->example.c_str(), nullptr);
        if (!(v >= rules.Get_LowerBound(k) && v <= rules.Get_UpperBound(k)))
            refuse(note.name, "example value of " + found->name + " outside its legal range");
        values.push_back(found->example);
    }
    // Every registry parameter already found a note above, so a larger count means a note names a
    // parameter the model lacks or repeats a name.
    if (note.parameters.size() != rules.basePAR_size())
        refuse(note.name, "notes for a parameter the model does not have");
    return values;
}

const std::string& unitOf(const ModelNote& note, const std::string& parameter)
{
    for (const ParameterNote& p : note.parameters)
        if (p.name == parameter) return p.unit;
    refuse(note.name, "no unit for " + parameter);
}

// The model's value at a point of the example, as kivar computes it.
double valueAt(const Funclib& lib, size_t i, const ModelNote& note, const std::vector<std::string>& x,
               const std::vector<std::string>& values)
{
    Data point;
    // A "*" token is evaluated as 0.0, but the token itself still appears on the DATA line.
    for (const std::string& token : x) point.x.push_back(token == "*" ? 0.0 : std::strtod(token.c_str(), nullptr));
    for (char c : note.exampleIndex) point.index.push_back(c - '0');
    // A model without index digits still gets one index entry, 0.
    if (point.index.empty()) point.index.push_back(0);
    std::vector<double> p;
    for (const std::string& v : values) {
        // Each base parameter maps to its own position in p.
        point.map.push_back(static_cast<int>(p.size()));
        p.push_back(std::strtod(v.c_str(), nullptr));
    }
    // No derivatives and no mask are requested; only the returned y is used.
    std::vector<double> noDerivatives;
    const std::vector<bool> noMask;
    double y = 0.0;
    try {
        // While the probe lives, a FatalRefusal raised by the model is caught below and reported
        // as a refusal of the example.
        FatalProbe probe;
        y = lib.funcs[i](point, p.data(), noDerivatives, noMask);
    } catch (const FatalRefusal& refused) {
        refuse(note.name, "the model refuses the example: " + refused.message);
    }
    if (!std::isfinite(y)) refuse(note.name, "the example's value is not finite");
    return y;
}

// "DATA x... index y error" for one point of the example.
std::string dataLine(const Funclib& lib, size_t i, const ModelNote& note, const std::vector<std::string>& x,
                     const std::vector<std::string>& values)
{
    if (x.size() != note.x.size()) refuse(note.name, "example with another number of x values");
    const double y = valueAt(lib, i, note, x, values);
    std::string line = "DATA";
    for (const std::string& token : x) line += " " + token;
    if (!note.exampleIndex.empty()) line += " " + note.exampleIndex;
    // The default error is 2 % of |y| to two significant digits, or 1 when y is 0. Example: y =
    // 12.34 gives 0.2468, which rounds to 0.25; %.10g then prints it as 0.25.
    const double error = y == 0.0 ? 1.0 : twoDigits(0.02 * std::fabs(y));
    return line + " " + formatted("%.6g", y) + " " +
           (note.exampleError.empty() ? formatted("%.10g", error) : note.exampleError) + "\n";
}

// This uses the same digit decoding as valueAt but without the default 0, so a model without
// digits yields an empty index.
std::vector<int> exampleIndex(const ModelNote& note)
{
    std::vector<int> index;
    for (char c : note.exampleIndex) index.push_back(c - '0');
    return index;
}

// Character j of the markup belongs to index digit j+1, and any character other than '0' marks a
// dependence. Example: "010" gives "2", and "000" gives "none".
std::string digitList(const std::string& markup)
{
    std::string list;
    for (size_t j = 0; j < markup.size(); ++j) {
        if (markup[j] == '0') continue;
        if (!list.empty()) list += ", ";
        list += std::to_string(j + 1);
    }
    return list.empty() ? "none" : list;
}

bool digitUsed(const Rules& rules, size_t j)
{
    for (size_t k = 0; k < rules.basePAR_size(); ++k)
        if (rules.Get_Markup(k)[j] != '0') return true;
    return false;
}

void columnTable(std::ostream& out, const Funclib& lib, size_t i, const ModelNote& note)
{
    const Rules& rules = lib.rules[i];
    out << "| DATA column | meaning | unit |\n|---|---|---|\n";
    // x columns are numbered from 0, as in x[0], while index digits are numbered from 1.
    for (size_t c = 0; c < note.x.size(); ++c)
        out << "| x[" << c << "] | " << note.x[c].meaning << " | " << note.x[c].unit << " |\n";
    for (size_t j = 0; j < note.digits.size(); ++j) {
        out << "| index digit " << j + 1 << " | " << note.digits[j];
        if (!digitUsed(rules, j)) out << " (no parameter depends on this digit)";
        out << " | |\n";
    }
    out << "| y | " << note.y.meaning << " | " << note.y.unit << " |\n";
    // The error column shares y's unit.
    out << "| error | experimental error of y | " << note.y.unit << " |\n";
}

void parameterTable(std::ostream& out, const Rules& rules, const ModelNote& note)
{
    const bool digits = !note.digits.empty();
    out << "| parameter | unit | legal range |";
    // The two digit columns appear only for a model with index digits, in the header, the
    // separator and every row alike.
    if (digits) out << " depends on digits | name for index " << note.exampleIndex << " |";
    out << "\n|---|---|---|" << (digits ? "---|---|" : "") << "\n";
    const std::vector<int> index = exampleIndex(note);
    for (size_t k = 0; k < rules.basePAR_size(); ++k) {
        out << "| " << rules.Get_Name(k) << " | " << unitOf(note, rules.Get_Name(k)) << " | "
            << number(rules.Get_LowerBound(k)) << " to " << number(rules.Get_UpperBound(k)) << " |";
        if (digits) {
            std::string indexed;
            // Fills indexed with the text for the "name for index" column of parameter k at the
            // example index.
            rules.markup(indexed, static_cast<int>(k), index);
            out << " " << digitList(rules.Get_Markup(k)) << " | " << indexed << " |";
        }
        out << "\n";
    }
}

std::string noiseText(const Funclib& lib, size_t i)
{
    // Only dist 1 selects noise through the delay column tauIndex; every other value gives
    // Gaussian noise on y.
    if (lib.dist[i] != 1) return "Monte Carlo noise: Gaussian, with the point's error, added to y.";
    const std::string x = "x[" + std::to_string(lib.tauIndex[i]) + "]";
    return "Monte Carlo noise: drawn through the delay " + x + " as −ln(1 + e·" + x + ")/" + x +
           ", e Gaussian with the point's error; MONTE needs every " + x + " positive.";
}

// The entry of model i, without its anchor line.
std::string entry(const Funclib& lib, size_t i)
{
    const ModelNote& note = notesOf(lib, i);
    const Rules& rules = lib.rules[i];
    if (static_cast<int>(note.x.size()) != lib.dimX[i]) refuse(note.name, "notes for another number of x values");
    if (static_cast<int>(note.digits.size()) != lib.dimIndex[i] ||
        note.exampleIndex.size() != note.digits.size())
        refuse(note.name, "notes for another number of index digits");
    // The example values are range-checked before the model is evaluated with them.
    const std::vector<std::string> values = exampleValues(rules, note);
    // A leading point comes first also here: the model may follow the points in order.
    std::string data;
    // Both DATA lines are built before any output, so a refused example throws before anything is
    // written.
    if (!note.leadingX.empty()) data = dataLine(lib, i, note, note.leadingX, values);
    data += dataLine(lib, i, note, note.exampleX, values);

    std::ostringstream out;
    out << "### " << note.name << "\n\n" << note.summary << "\n\n";
    out << "Equation text: `" << lib.eqns[i] << "`. DATA line: " << lib.dimX[i]
        << (lib.dimX[i] == 1 ? " x value, " : " x values, ");
    if (lib.dimIndex[i] == 0)
        out << "no index digits";
    else
        out << "an index of " << lib.dimIndex[i] << (lib.dimIndex[i] == 1 ? " digit" : " digits");
    out << ", y and its error.\n\n";
    columnTable(out, lib, i, note);
    out << "\n";
    parameterTable(out, rules, note);
    out << "\n" << noiseText(lib, i) << "\n\n";
    if (!note.notes.empty()) out << note.notes << "\n\n";
    // The example block names the set "example" and lists one PAR line per base parameter in
    // registry order, followed by the DATA lines, which already end in newlines.
    out << "```\nFUNCTION " << note.name << "\nSET example\n";
    for (size_t k = 0; k < values.size(); ++k) out << "PAR " << rules.Get_Name(k) << " " << values[k] << "\n";
    out << data << "```\n\n";
    return out.str();
}

// The entries of a generated part by model name, and the part's program.
std::map<std::string, std::string> entriesOf(const std::string& part, std::string& program)
{
    std::map<std::string, std::string> entries;
    const std::string begin = "<!-- BEGIN ";
    // The program name is read from the BEGIN marker only when the part starts with it. An empty
    // shared part leaves the name empty and yields no entries.
    if (part.compare(0, begin.size(), begin) == 0)
        program = part.substr(begin.size(), part.find(' ', begin.size()) - begin.size());
    const std::string open = "<a id=\"" + program + "-";
    size_t at = part.find(open);
    while (at != std::string::npos) {
        const size_t nameStart = at + open.size();
        const std::string name = part.substr(nameStart, part.find('"', nameStart) - nameStart);
        // A body starts after the anchor line and ends at the next anchor or at the END marker. It
        // is therefore exactly what entry() returned, which is what modelReference compares
        // against.
        const size_t bodyStart = part.find('\n', at) + 1;
        const size_t next = part.find(open, bodyStart);
        const size_t end = next != std::string::npos ? next : part.find(endMarker(program), bodyStart);
        entries[name] = part.substr(bodyStart, end - bodyStart);
        at = next;
    }
    return entries;
}

std::string linkList(const std::string& program, const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += " · ";
        list += "[" + name + "](#" + program + "-" + name + ")";
    }
    return list;
}

}  // namespace

std::string modelReference(const Funclib& lib, const std::string& program, const std::string& shared)
{
    std::string sharedProgram;
    const std::map<std::string, std::string> others = entriesOf(shared, sharedProgram);
    std::vector<std::string> own, same;
    std::string body;
    for (size_t i = 0; i < lib.size(); ++i) {
        const std::string text = entry(lib, i);
        const auto other = others.find(lib.names[i]);
        // An entry identical to the shared program's entry is not repeated; it is linked under the
        // shared program's anchor instead.
        if (other != others.end() && other->second == text) {
            same.push_back(lib.names[i]);
            continue;
        }
        own.push_back(lib.names[i]);
        body += anchorLine(program, lib.names[i]) + "\n" + text;
    }
    // The BEGIN marker is completed here with a note and the comment's closing "-->", and the
    // space after "models" is what generatedPart relies on.
    std::string part = beginMarker(program) +
                       " (written by tools/modelref from the registry and its notes: edit those, "
                       "not this part) -->\n\n";
    part += "Models: " + linkList(program, own) + "\n\n";
    if (!same.empty())
        part += "The same in `" + program + "` as in `" + sharedProgram + "`: " + linkList(sharedProgram, same) +
                "\n\n";
    return part + body + endMarker(program) + "\n";
}

std::string generatedPart(const std::string& document, const std::string& program)
{
    const size_t begin = document.find(beginMarker(program) + " ");
    if (begin == std::string::npos) return "";
    const size_t end = document.find(endMarker(program), begin);
    if (end == std::string::npos) return "";
    // The +1 takes in the newline that modelReference writes after the END marker. Without a BEGIN
    // or END marker the result is empty.
    return document.substr(begin, end + endMarker(program).size() + 1 - begin);
}

std::string withGeneratedPart(const std::string& document, const std::string& program,
                              const std::string& part)
{
    const std::string old = generatedPart(document, program);
    if (old.empty()) throw std::runtime_error("model reference: no part for " + program + " in the document");
    // The first occurrence of old starts at the first BEGIN marker, which is where generatedPart
    // found it, so only that part is replaced.
    const size_t at = document.find(old);
    return document.substr(0, at) + part + document.substr(at + old.size());
}
