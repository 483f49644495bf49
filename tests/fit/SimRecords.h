/*
 * Reads a simulation records file back. Only lines that start with '#' and contain a colon count;
 * the number before the colon selects the record. The text after the colon is a set title, a field
 * of the latest set, or the record's global chi-square. Records fill in file order, so a field
 * line belongs to the latest title seen in the current record.
 */
#ifndef TEST_SIM_RECORDS_H
#define TEST_SIM_RECORDS_H

// Reads the records of a "-jack" or "-monte" file back: per record its
// number and, per data set, the fields it lists.

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "AnalysisRun.h"

namespace simrecords {

struct SetBlock {
    std::string title;
    std::map<std::string, std::string> fields;  // name -> text after its tab
};

struct Record {
    int number = 0;
    std::vector<SetBlock> sets;
    // Empty until the record's GLOBAL line is read; parse uses that to close the record.
    std::string global;  // text after "GLOBAL X2/DoF\t"
};

inline std::vector<Record> parse(const std::string& text)
{
    std::vector<Record> records;
    for (const std::string& line : analysis::lines(text)) {
        if (line.empty() || line[0] != '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const int n = std::atoi(line.substr(1, colon - 1).c_str());
        const std::string rest = line.substr(colon + 1);
        // A new record starts when the number changes or the current record already has its GLOBAL
        // line. Two successive records with the same number therefore stay separate.
        if (records.empty() || records.back().number != n || !records.back().global.empty()) {
            records.push_back(Record());
            records.back().number = n;
        }
        Record& r = records.back();
        if (rest.rfind(" GLOBAL X2/DoF\t", 0) == 0) {
            // 15 is the length of the " GLOBAL X2/DoF\t" prefix.
            r.global = rest.substr(15);
        } else if (rest.rfind(" ", 0) == 0) {
            r.sets.push_back(SetBlock{rest.substr(1), {}});
        } else if (rest.rfind("\t", 0) == 0 && !r.sets.empty()) {
            std::string body = rest.substr(1);
            if (body.rfind("\t", 0) == 0) body = body.substr(1);  // CALC lines
            const size_t tab = body.find('\t');
            // If no tab follows the name, npos + 1 wraps to 0 and the value is the whole body. A
            // repeated name overwrites the earlier value.
            r.sets.back().fields[body.substr(0, tab)] = body.substr(tab + 1);
        }
    }
    return records;
}

inline double value(const Record& r, const std::string& title, const std::string& name)
{
    // A missing title gives NaN, but a missing field under a present title throws
    // std::out_of_range from at.
    for (const SetBlock& b : r.sets)
        if (b.title == title) return std::strtod(b.fields.at(name).c_str(), nullptr);
    return std::nan("");
}

}  // namespace simrecords

#endif
