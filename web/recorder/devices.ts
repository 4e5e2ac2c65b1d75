// The default choices of the "Input Device" select and of the system-audio entry.
export interface AudioDevice {
  name: string;
  id: string;
  is_input: boolean;
}

const MIC_WORDS = ['default', 'built-in', 'internal'];
const SYSTEM_WORDS = ['default', 'system'];

const named = (device: AudioDevice, words: readonly string[]) =>
  words.some((word) => device.name.toLowerCase().includes(word));

/** The selection after a new device list: a choice already made stays, even for a device now gone. */
export function defaultSelection(
  devices: readonly AudioDevice[],
  selectedMic: string,
  selectedSystem: string,
): { selectedMic: string; selectedSystem: string } {
  const inputs = devices.filter((device) => device.is_input);
  const mic = inputs.find((device) => named(device, MIC_WORDS)) ?? inputs[0];
  const system = devices.find((device) => !device.is_input && named(device, SYSTEM_WORDS));
  return {
    selectedMic: selectedMic || mic?.id || '',
    selectedSystem: selectedSystem || system?.id || '',
  };
}

export function isAudioDeviceList(value: unknown): value is AudioDevice[] {
  return (
    Array.isArray(value) &&
    value.every(
      (device) =>
        device !== null &&
        typeof device === 'object' &&
        typeof device.name === 'string' &&
        typeof device.id === 'string' &&
        typeof device.is_input === 'boolean',
    )
  );
}
