/*
 * Builds the blocks that layouts put together and holds the process-wide training flag. Each
 * factory starts from a default block and sets just the fields its kind uses, so the others keep
 * the defaults and blocks built from equal arguments compare equal.
 */
#include "services/printing/ticket_block.h"

#include <atomic>

namespace norvan {

namespace {
// Atomic, so threads may read it while another sets it. The relaxed order covers the flag alone:
// seeing it on does not make other writes visible.
std::atomic<bool> g_trainingPrints{false};
} // namespace

TicketBlock TicketBlock::textBlock(const QString& text, const QString& align, const QString& size,
                                   bool bold) {
    // The kind needs no setting here, since a default block is already text.
    TicketBlock block;
    block.text = text;
    block.align = align;
    block.size = size;
    block.bold = bold;
    return block;
}

TicketBlock TicketBlock::rowBlock(const QStringList& cells, const QList<int>& weights,
                                  const QList<bool>& rightAligned, const QString& size, bool bold) {
    TicketBlock block;
    block.kind = TicketBlockKind::row;
    block.cells = cells;
    block.weights = weights;
    block.rightAligned = rightAligned;
    block.size = size;
    block.bold = bold;
    return block;
}

TicketBlock TicketBlock::pairBlock(const QString& left, const QString& right, const QString& size,
                                   bool bold) {
    // Of a width of 200, the weights 3 and 2 give the label 120 and the amount 80.
    return rowBlock({left, right}, {3, 2}, {false, true}, size, bold);
}

TicketBlock TicketBlock::separatorBlock(const QString& style) {
    TicketBlock block;
    block.kind = TicketBlockKind::separator;
    block.separator = style;
    return block;
}

TicketBlock TicketBlock::qrBlock(const QString& payload, const QString& caption) {
    TicketBlock block;
    block.kind = TicketBlockKind::qr;
    block.text = payload;
    // The caption takes one cell even when it is empty, so readers must test its text and not just
    // the cell count.
    block.cells = {caption};
    return block;
}

TicketBlock TicketBlock::logoBlock(int widthPercent) {
    TicketBlock block;
    block.kind = TicketBlockKind::logo;
    block.logoWidth = widthPercent;
    return block;
}

bool trainingPrints() {
    return g_trainingPrints.load(std::memory_order_relaxed);
}

void setTrainingPrints(bool on) {
    g_trainingPrints.store(on, std::memory_order_relaxed);
}

} // namespace norvan
