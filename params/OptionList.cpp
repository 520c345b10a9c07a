/*
 * Prints the option table as a listing, one line per field, without running a simulation. It
 * builds a throwaway parameter set from a bare program name, registers the rows in table order,
 * and then prints each row that is no synonym with its default.
 */
#include "params/OptionList.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "params/OptionTable.h"
#include "params/VantParams.h"

void PrintOptionList() {
  // The defaults as the help shows them: a parameter set that found no
  // argument.
  char program[] = "vant";
  char* arguments[] = {program, nullptr};
  VantParams defaults;
  defaults.GetArguments(1, arguments);
  defaults.RegisterOptfile();
  defaults.RegisterOptions();
  for (int32_t k = 0; k < kOptionCount; ++k) {
    const OptionRow& row = kOptions[k];
    if (row.synonym) continue;  // listed with its field's first row
    std::string synonyms;
    for (int32_t j = k + 1; j < kOptionCount; ++j) {
      const OptionRow& other = kOptions[j];
      // Rows name the same field when all five member pointers agree, the unused ones being null
      // in both; `cw_min` thus collects "w,W".
      const bool same = other.type == row.type && other.i == row.i && other.f == row.f &&
                        other.b == row.b && other.s == row.s && other.c == row.c;
      if (!other.synonym || !same) continue;
      if (!synonyms.empty()) synonyms += ',';
      synonyms += other.name;
    }
    std::printf("%s\t%c\t%s\t%s\t%s\t%s\n", row.name, row.type, row.whole_list ? "list" : "value",
                row.hidden != 0 ? "hidden" : "shown", defaults.ValueDisplay(k).c_str(),
                synonyms.c_str());
  }
}
