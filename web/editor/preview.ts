// One page-wide "show the whole note" flag shared by every preview, so they expand together.
import { useSharedState } from '../core/store/shared';

export function useEditorShowFull() {
  return useSharedState<boolean>('editorShowFull', () => false);
}
