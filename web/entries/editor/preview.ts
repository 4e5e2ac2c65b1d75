// One page-wide "show the whole note" flag shared by every preview, so they expand together.
import { useSharedState } from '../../shell/state/shared';

export function useEditorShowFull() {
  return useSharedState<boolean>('editorShowFull', () => false);
}
