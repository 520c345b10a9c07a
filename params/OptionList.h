#ifndef VANT_PARAMS_OPTIONLIST_H_
#define VANT_PARAMS_OPTIONLIST_H_

// The option table as `list=options` prints it: one line per option
// (synonyms on their field's line), fields separated by a TAB: name, type
// letter as the help shows it, `list` when the value is one comma-separated
// list taken whole (the row's `whole_list`) or else `value`, `hidden` or
// `shown`, the default as the plain help shows it (from a parameter set
// that found no argument), and the synonyms comma-separated (an empty field
// without). Reads only the table (params/OptionTable.h).
void PrintOptionList();

#endif  // VANT_PARAMS_OPTIONLIST_H_
