// Kind switches of MultiData: writing the held kind keeps the record, another kind replaces it.
#include "std_core/data/multidata.h"

#include <utility>

void MultiData::setStringArray(const std::vector<std::string>& items, int index) {
    // A row already holding a list keeps its record, so pointers from getStringArray stay valid;
    // otherwise emplace destroys the old alternative and pointers to it dangle.
    StringArray& record = std::holds_alternative<StringArray>(value)
                              ? std::get<StringArray>(value)
                              : value.emplace<StringArray>();
    record.items = items;
    // Stored without comparing it to items.size(), so readers must check it, also for an empty
    // list.
    record.index = index;
}

void MultiData::setInt(int v, int min, int max) { value = Int{v, min, max}; }

// Resets any min and max written through getDouble; 150.0 is stored as 150.0.
void MultiData::setDouble(double v) { value = Double{v, 0.0, 100.0}; }

void MultiData::setButton(const std::string& label, int id, std::function<void()> callback) {
    value = Button{label, id, std::move(callback)};
}

void MultiData::setString(const std::string& text) { value = String{text}; }

void MultiData::setSection(const std::string& title, const std::string& section, bool expanded) {
    value = Section{title, section, expanded};
}
