// Puts the resolved colour mode on the root element: "dark" switches the design tokens and
// the UI kit's dark palette.
import { useColorMode } from './color-mode';

export function applyColorMode(): void {
  const dark = useColorMode().value.value === 'dark';
  const root = document.documentElement;
  root.classList.toggle('dark', dark);
  root.classList.toggle('ion-palette-dark', dark);
}
