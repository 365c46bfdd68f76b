#include "bitstream/unreadable_map.h"

#include <algorithm>
#include <iterator>

bool UnreadableMap::Add(FileOffset begin, FileOffset end) {
    end = std::min(end, size_);
    if (begin >= end) {
        return false;
    }
    auto it = runs_.upper_bound(begin);
    if (it != runs_.begin() && std::prev(it)->second >= begin) {
        --it;
    }
    const bool afterUnreadable = it != runs_.end() && it->first < begin;
    FileOffset merged = begin;
    FileOffset mergedEnd = end;
    FileOffset counted = 0;
    while (it != runs_.end() && it->first <= end) {
        const FileOffset overlapBegin = std::max(it->first, begin);
        const FileOffset overlapEnd = std::min(it->second, end);
        counted += overlapEnd > overlapBegin ? overlapEnd - overlapBegin : 0;
        merged = std::min(merged, it->first);
        mergedEnd = std::max(mergedEnd, it->second);
        it = runs_.erase(it);
    }
    runs_[merged] = mergedEnd;
    bytes_ += (end - begin) - counted;
    return afterUnreadable;
}

FileOffset UnreadableMap::RunEnd(FileOffset position) const {
    const auto after = runs_.upper_bound(position);
    if (after == runs_.begin()) {
        return position;
    }
    return std::max(std::prev(after)->second, position);
}

FileOffset UnreadableMap::NextRun(FileOffset position) const {
    const auto after = runs_.upper_bound(position);
    return after == runs_.end() ? size_ : std::min(after->first, size_);
}

FileOffset UnreadableMap::RunBegin(FileOffset position) const {
    return std::prev(runs_.upper_bound(position))->first;
}

FileOffset UnreadableMap::EndBefore(FileOffset position) const {
    const auto below = runs_.lower_bound(position);
    if (below == runs_.begin()) {
        return 0;
    }
    return std::min(std::prev(below)->second, position);
}
