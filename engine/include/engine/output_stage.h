// The stages between the print buffer's entry (EscBuffWrite) and its records, in the manner of
// a pipeline: every byte a writer sends goes through the stages in turn, first pushed first,
// and what the last one hands on becomes print-buffer records. A stage frames what passes
// (packets around the data, as CPCA and RPDL wrap a whole job) or counts it (the lengths a
// framing carries); it hands its bytes to the stage after it and never back into EscBuffWrite,
// so a packet's own bytes cannot come round into the packet again.
//
// A stage belongs to whoever pushed it (a writer for the job it frames); it is taken out with
// RemoveOutputStage, or when it is destroyed. With no stage the bytes go straight to the
// records, as they always did.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

class OutputStage {
 public:
  OutputStage() = default;
  OutputStage(const OutputStage&) = delete;
  OutputStage& operator=(const OutputStage&) = delete;
  virtual ~OutputStage();

  // The bytes that reach this stage, in order.
  virtual void Write(const uint8_t* bytes, size_t length) = 0;
  bool linked() const { return linked_; }

 protected:
  // Hands bytes to the stage after this one, or to the print buffer's records after the last
  // (also when this stage is not in the chain).
  void Pass(const void* bytes, size_t length);

 private:
  friend void PushOutputStage(OutputStage* stage);
  friend void RemoveOutputStage(OutputStage* stage);
  OutputStage* next_ = nullptr;
  bool linked_ = false;
};

// `stage` takes EscBuffWrite's bytes from now on and hands them to the stage that took them
// before. A stage already in the chain stays where it is.
void PushOutputStage(OutputStage* stage);
// Takes `stage` out of the chain; the stages around it join. What it holds is its own to hand
// on before (a framing flushes its last packet at its job end).
void RemoveOutputStage(OutputStage* stage);

// Counts what passes through it and hands it on unchanged: the length a framing writes in a
// header, or how much of a job has gone out.
class CountingStage : public OutputStage {
 public:
  void Write(const uint8_t* bytes, size_t length) override {
    count_ += length;
    Pass(bytes, length);
  }
  uint64_t count() const { return count_; }
  void Reset() { count_ = 0; }

 private:
  uint64_t count_ = 0;
};

}  // namespace engine
