// Qt's own floor for a panel of rows: as many plain row widgets made, placed, shown and deleted
// in a shown content widget, without the panel's style sheets or bookkeeping.
#pragma once

#include <QSize>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

// state.range(0) rows of size row, stacked in a content widget contentWidth wide; fill makes a
// row's children and places them.
template <class Fill>
void runBareRows(benchmark::State& state, int contentWidth, QSize row, Fill fill) {
    const int count = int(state.range(0));
    QWidget content;
    content.resize(contentWidth, row.height() * count);
    content.show();
    for (auto _ : state) {
        std::vector<QWidget*> rows;
        rows.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            auto* widget = new QWidget(&content);
            fill(widget);
            widget->setGeometry(0, row.height() * i, row.width(), row.height());
            widget->show();
            rows.push_back(widget);
        }
        for (QWidget* widget : rows) delete widget;
    }
    state.SetItemsProcessed(state.iterations() * count);
}
