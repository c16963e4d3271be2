// A fresh $XDG_DATA_HOME for one test, restored (and this process's temporary root dropped) at
// its end: the editor's data folder, preferences and temporary folders live under it.
#pragma once

#include "interface/app/folders.h"
#include "support/tempfolder.h"

#include <cstdlib>
#include <optional>
#include <string>

class DataHome {
public:
    DataHome() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old;
        setenv("XDG_DATA_HOME", temp_.file("data").c_str(), 1);
    }
    ~DataHome() {
        removeAppTempFolder();
        if (old_)
            setenv("XDG_DATA_HOME", old_->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;
    const TempFolder& temp() const { return temp_; }
    // The editor's data folder inside it.
    std::string dataFolder() const { return temp_.file("data/org.strenna.Strenna"); }

private:
    TempFolder temp_;
    std::optional<std::string> old_;
};
