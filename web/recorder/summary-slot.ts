// The archive's "AI Summary" is model output in Markdown. The frame registers the component that
// renders it through the one sanitiser (it lives with the entries); until then it shows as plain text.
import { markRaw, type Component } from 'vue';

let summary: Component | null = null;

/** The component gets the reply as its `text` property. */
export function setSummaryComponent(component: Component | null): void {
  summary = component ? markRaw(component) : null;
}

export function summaryComponent(): Component | null {
  return summary;
}
