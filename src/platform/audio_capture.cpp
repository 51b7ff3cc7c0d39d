#include "platform/audio_capture.h"

namespace kavrin::platform {

const char* sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8:
      return "I8";
    case SampleFormat::I16:
      return "I16";
    case SampleFormat::I32:
      return "I32";
    case SampleFormat::I64:
      return "I64";
    case SampleFormat::U8:
      return "U8";
    case SampleFormat::U16:
      return "U16";
    case SampleFormat::U32:
      return "U32";
    case SampleFormat::U64:
      return "U64";
    case SampleFormat::F32:
      return "F32";
    case SampleFormat::F64:
      return "F64";
  }
  return "?";
}

std::string AudioError::description() const {
  switch (kind) {
    case Kind::DeviceNotAvailable:
      return "The requested device is no longer available. For example, it has been unplugged.";
    case Kind::StreamTypeNotSupported:
      return "The requested stream type is not supported by the device.";
    case Kind::StreamConfigNotSupported:
      return "The requested stream configuration is not supported by the device.";
    case Kind::InvalidArgument:
      return "The requested device does not support this capability (invalid argument)";
    case Kind::StreamIdOverflow:
      return "Adding a new stream ID would cause an overflow";
    case Kind::BackendSpecific:
      break;
  }
  return "A backend-specific error has occurred: " + detail;
}

}  // namespace kavrin::platform
